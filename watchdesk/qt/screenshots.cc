// Takes the screenshots of docs/: the window (with the placeholder where the alarm list
// goes), its "&Signal" menu after an alarm, the tray icon's menu and its two pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" build/bin/watchdesk-screenshots docs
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
#include <fstream>

#include "watchdesk/core/system_clock.h"
#include "watchdesk/qt/effect_sound_player.h"
#include "watchdesk/qt/main_window.h"
#include "watchdesk/qt/placeholder_view.h"
#include "watchdesk/qt/serial_relay.h"
#include "watchdesk/qt/watchdesk_icon.h"

namespace {

// The placeholder, with one active unacknowledged alarm of category 5 to raise.
class DemoView : public watchdesk::PlaceholderAlarmView {
public:
    std::string GetAlarmProperty(int handle, int property) override {
        if (handle == 1 && property == watchdesk::alarm_property::kState) return "1";
        if (handle == 1 && property == watchdesk::alarm_property::kCategory) return "5";
        return {};
    }
};

const char* const kIni =
    "[General]\n"
    "RelayCategory=1-9\nRelayCOMPort=1\nRelayDevice=/dev/null-no-relay\nRelayDelay=0\n"
    "WindowLeft=0\nWindowTop=0\nWindowWidth=900\nWindowHeight=520\n"
    "[Sound_1]\nSoundBehaviour=3\nSoundCategory=1-9\nSoundFile=horn.wav\n"
    "SoundFileDelay=2000\nSoundMenuCaption=Larmkategori 1-9 (signalhorn)\n"
    "[Sound_2]\nSoundBehaviour=2\nSoundCategory=10-19\nSoundFile=bell.wav\n"
    "SoundMenuCaption=Larmkategori 10-19 (klocka)\nSoundMenuChecked=0\n"
    "[MacrolMenu]\nMenuCaption=&Kommandon\nKvittera station=AckStation()\n"
    "Starta om larmkällor=RestartSources()\n";

bool Save(const QPixmap& pixmap, const QString& path) {
    bool ok = pixmap.save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "could not write", qPrintable(path), pixmap.width(),
                pixmap.height());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);
    QTemporaryDir folder;
    std::string ini = folder.filePath("Watchdesk.ini").toStdString();
    std::ofstream(ini) << kIni;

    watchdesk::SerialRelayPort relay;
    watchdesk::EffectSoundPlayer player;
    watchdesk::SystemClock clock;
    auto* view = new DemoView;
    watchdesk::MainWindow window(view, {relay, player, clock});
    if (!window.Start({{"/IniFile:" + ini}, folder.path().toStdString() + "/", {"operator", "users"}})) return 1;
    window.ShowAtStart();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(300);
    bool ok = Save(window.grab(), out + "/watchdesk-window.png");

    emit view->AlarmStateChange(1);
    window.menuBar()->setActiveAction(window.signalMenu()->menuAction());
    QTest::qWait(300);
    QRect area = window.frameGeometry().united(window.signalMenu()->geometry());
    area.setHeight(std::min(area.height(), 360));
    area.setWidth(std::min(area.width(), 560));
    ok &= Save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
               out + "/watchdesk-signal-menu.png");
    window.signalMenu()->hide();

    window.trayMenu()->popup(QPoint(400, 300));
    QTest::qWait(300);
    ok &= Save(window.trayMenu()->grab(), out + "/watchdesk-tray-menu.png");
    window.trayMenu()->hide();

    // The tray icon's two pictures, normal and alert, at the size a panel shows them.
    QPixmap icons(2 * 48 + 8, 48);
    icons.fill(Qt::transparent);
    QPainter painter(&icons);
    painter.drawPixmap(0, 0, watchdesk::WatchdeskIcon(watchdesk::TrayPicture::Normal).pixmap(48, 48));
    painter.drawPixmap(56, 0, watchdesk::WatchdeskIcon(watchdesk::TrayPicture::Alert).pixmap(48, 48));
    painter.end();
    ok &= Save(icons, out + "/watchdesk-tray-icons.png");
    return ok ? 0 : 1;
}
