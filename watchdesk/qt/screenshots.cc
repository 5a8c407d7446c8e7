// Takes Watchdesk's screenshots for docs/, against a running server (tools/screenshots
// starts one with the demo plant): the window with its alarm list, the "&Signal" menu after
// an alarm, the tray icon's menu and the tray icon's two pictures.
//
//   watchdesk-screenshots OUTPUT-FOLDER CLIENT-PORT      (under xvfb-run)
//
// Bare Xvfb has no tray, so the tray's menu is shown as a popup of its own, as the tray
// would show it.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "client/core/alarm_session.h"
#include "watchdesk/qt/watchdesk_icon.h"
#include "watchdesk/qt/watchdesk_program.h"

namespace {

// Trips (category 1) sound a horn until switched off and drive the relay; warnings (2) ring
// a bell once. No sound files are needed for the pictures.
std::string Settings(int port) {
    return "[General]\nServerAddress=127.0.0.1\nServerPort=" + std::to_string(port) +
           "\nAllowUserToAck=1\nAllowUserToBlock=1\n"
           "RelayCategory=1\nRelayCOMPort=1\nRelayDevice=/dev/null-no-relay\nRelayDelay=0\n"
           "WindowLeft=0\nWindowTop=0\nWindowWidth=1180\nWindowHeight=560\n"
           "[Sound_1]\nSoundBehaviour=3\nSoundCategory=1\nSoundFile=horn.wav\n"
           "SoundFileDelay=2000\nSoundMenuCaption=Utlösta skydd (signalhorn)\n"
           "[Sound_2]\nSoundBehaviour=2\nSoundCategory=2\nSoundFile=bell.wav\n"
           "SoundMenuCaption=Varningar (klocka)\nSoundMenuChecked=0\n"
           "[MacrolMenu]\nMenuCaption=&Kommandon\nKvittera station=AckStation()\n"
           "Starta om larmkällor=RestartSources()\n";
}

bool Save(const QPixmap& pixmap, const QString& path) {
    bool ok = pixmap.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "could not write", qPrintable(path), pixmap.width(),
                pixmap.height());
    return ok;
}

// An active, unacknowledged trip of the list, whose event sounds the horn and drives the
// relay; 0 when there is none.
int32_t ActiveTrip(alarmqt::ListView& list) {
    alarmcore::AlarmSession* session = list.Session();
    if (session == nullptr) return 0;
    for (size_t i = 0; i < session->model.Size(); ++i) {
        const alarmcore::cAlarm& a = session->model.At(i);
        if (a.GetState() == 1 && a.m_CategoryRaw == 1) return a.m_Handle;
    }
    return 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: watchdesk-screenshots OUTPUT-FOLDER CLIENT-PORT\n"
    "Runs Watchdesk against the server on 127.0.0.1:CLIENT-PORT and writes watchdesk-*.png\n"
    "into OUTPUT-FOLDER. Needs a display: tools/screenshots runs it under xvfb-run.\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "watchdesk-screenshots: no display (run it under xvfb-run)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir folder;
    std::string ini = folder.filePath("Watchdesk.ini").toStdString();
    std::ofstream(ini) << Settings(std::atoi(argv[2]));

    watchdesk::WatchdeskProgram program;
    watchdesk::MainWindow& window = program.Window();
    if (!program.Start({{"/IniFile:" + ini}, folder.path().toStdString() + "/", {"operator", "users"}})) return 1;
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    alarmqt::ListView& list = program.View().List();
    if (!QTest::qWaitFor([&] { return list.VisibleRowsInOrder().size() >= 5; }, 20000)) {
        std::fprintf(stderr, "watchdesk-screenshots: no alarms came from the server\n");
        return 1;
    }
    QTest::qWait(2500);  // the tray's first tooltip, and the list settled
    bool ok = Save(window.grab(), out + "/watchdesk-window.png");

    int32_t trip = ActiveTrip(list);
    if (trip == 0) {
        std::fprintf(stderr, "watchdesk-screenshots: no active trip to sound\n");
        return 1;
    }
    emit program.View().AlarmStateChange(trip);
    window.menuBar()->setActiveAction(window.signalMenu()->menuAction());
    QTest::qWait(300);
    window.signalMenu()->setActiveAction(window.categoriesMenu()->menuAction());
    QTest::keyClick(window.signalMenu(), Qt::Key_Right);
    QTest::qWait(300);
    QRect area = window.frameGeometry()
                     .united(window.signalMenu()->geometry())
                     .united(window.categoriesMenu()->geometry());
    area.setHeight(std::min(area.height(), 240));
    area.setWidth(std::min(area.width(), 660));
    ok &= Save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
               out + "/watchdesk-signal-menu.png");
    window.categoriesMenu()->hide();
    window.signalMenu()->hide();

    // While the horn sounds, the tray's menu can switch it off.
    window.trayMenu()->popup(QPoint(400, 300));
    QTest::qWait(300);
    ok &= Save(window.trayMenu()->grab(), out + "/watchdesk-tray-menu.png");
    window.trayMenu()->hide();
    window.core().SoundAndRelayOff();

    // The tray icon's two pictures, normal and alert, at the size a panel shows them.
    QPixmap icons(2 * 48 + 8, 48);
    icons.fill(Qt::transparent);
    QPainter painter(&icons);
    painter.drawPixmap(0, 0, watchdesk::WatchdeskIcon(watchdesk::TrayPicture::Normal).pixmap(48, 48));
    painter.drawPixmap(56, 0, watchdesk::WatchdeskIcon(watchdesk::TrayPicture::Alert).pixmap(48, 48));
    painter.end();
    ok &= Save(icons, out + "/watchdesk-tray-icons.png");
    window.EndSession();
    return ok ? 0 : 1;
}
