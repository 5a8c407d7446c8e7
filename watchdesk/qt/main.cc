// Watchdesk, the desktop alarm client: one window with the alarm list, a tray icon, alarm
// sounds and the alarm relay.
#include <QApplication>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fs.h"
#include "watchdesk/core/identity.h"
#include "watchdesk/core/system_clock.h"
#include "watchdesk/qt/effect_sound_player.h"
#include "watchdesk/qt/main_window.h"
#include "watchdesk/qt/placeholder_view.h"
#include "watchdesk/qt/serial_relay.h"

namespace {

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "watchdesk: no display to show the alarm list on (DISPLAY is not set)\n");
        return 1;
    }
    // SIGTERM (and SIGINT) end the program as the end of the session does: without the
    // closing question, whatever PreventClosing says.
    platform::console::InstallStopSignals();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Watchdesk"));
    QApplication::setDesktopFileName(QStringLiteral("watchdesk"));
    // Hidden in the tray is not closed; the program ends when its window agrees to close.
    QApplication::setQuitOnLastWindowClosed(false);

    watchdesk::SerialRelayPort relay;
    watchdesk::EffectSoundPlayer player;
    watchdesk::SystemClock clock;
    // The alarm list control; the ListView takes this place once it is fitted in.
    auto* view = new watchdesk::PlaceholderAlarmView;
    watchdesk::MainWindow window(view, {relay, player, clock});

    QObject::connect(&player, &watchdesk::EffectSoundPlayer::Finished, &window,
                     [&window] { window.core().OnSoundFinished(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.AcceptSessionEnd(); });
    QObject::connect(&window, &watchdesk::MainWindow::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QTimer stopSignals;
    QObject::connect(&stopSignals, &QTimer::timeout, &window, [&window] {
        if (platform::console::StopRequested()) window.EndSession();
    });
    stopSignals.start(200);

    // QApplication has taken its own options out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!window.Start({arguments, platform::fs::ProgramFolder(), watchdesk::CurrentIdentity()})) return 1;
    window.ShowAtStart();
    return QApplication::exec();
}
