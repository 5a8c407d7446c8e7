/*
 * Connects the window to its devices and to the ways the program ends. A finished sound goes to
 * the core, and a session save request marks the session as ending. The window's Closed signal
 * becomes Finished, and a 200 ms timer polls for stop signals. Start runs the window's start-up,
 * shows the window, and only then starts that poll.
 */
#include "watchdesk/qt/watchdesk_program.h"

#include <QGuiApplication>
#include <QSessionManager>

#include "platform/console.h"

namespace watchdesk {

WatchdeskProgram::WatchdeskProgram()
    : m_view(new HostedListView), m_window(m_view, {m_relay, m_player, m_clock}) {
    connect(&m_player, &EffectSoundPlayer::Finished, &m_window, [this] { m_window.core().OnSoundFinished(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, &m_window,
                [this](QSessionManager&) { m_window.AcceptSessionEnd(); });
    }
    // Queued, so Finished is delivered after closeEvent has returned.
    connect(&m_window, &MainWindow::Closed, this, &WatchdeskProgram::Finished, Qt::QueuedConnection);
    // The stop signals are only noted by their handler; the event loop looks for them.
    connect(&m_stopSignals, &QTimer::timeout, &m_window, [this] {
        if (platform::console::StopRequested()) m_window.EndSession();
    });
}

bool WatchdeskProgram::Start(const WatchdeskCore::StartInput& input) {
    if (!m_window.Start(input)) return false;
    m_window.ShowAtStart();
    m_stopSignals.start(200);
    return true;
}

}  // namespace watchdesk
