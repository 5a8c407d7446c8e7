// Watchdesk's window: the alarm list control filling it, the "&Signal" and Macrol menus, the
// tray icon and the two half-second timers, around WatchdeskCore.
//
// The window owns the control; the relay port, the sound player and the clock are given to
// it and must outlive it.
#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <vector>

#include "watchdesk/core/watchdesk_core.h"
#include "watchdesk/qt/alarm_view.h"

class QAction;
class QMenu;

namespace watchdesk {

class MainWindow : public QMainWindow, public WatchdeskWindow {
    Q_OBJECT
public:
    struct Devices {
        RelayPort& relay;
        SoundPlayer& player;
        Clock& clock;
    };

    MainWindow(AlarmView* view, Devices devices, QWidget* parent = nullptr);

    // Runs the start-up and the timers; false when the program has to end.
    bool Start(const WatchdeskCore::StartInput& input);
    // Shows the window as the settings ask: normal, maximized, minimized, or (minimized,
    // with a tray) not at all.
    void ShowAtStart();

    WatchdeskCore& core() { return core_; }
    AlarmView* alarmView() const { return view_; }
    QMenu* signalMenu() const { return signalMenu_; }
    QMenu* categoriesMenu() const { return categoriesMenu_; }
    QMenu* macrolMenu() const { return macrolMenu_; }
    QMenu* trayMenu() const { return trayMenu_; }
    const QSystemTrayIcon& tray() const { return tray_; }
    QAction* soundOffAction() const { return soundOff_; }
    QAction* relayOffAction() const { return relayOff_; }
    QAction* soundAndRelayOffAction() const { return soundAndRelayOff_; }

    // WatchdeskWindow
    void SetCaption(const std::string& caption) override;
    void ShowTrayIcon(TrayPicture picture) override;
    void SetTrayToolTip(const std::string& text) override;
    bool HasTray() override;
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;
    void ShowSignalMenu() override;
    void SetSignalItems(const SignalItems& items) override;
    void AddCategoryItem(const std::string& caption, bool checked) override;
    void SetCategoryChecked(int menuIndex, bool checked) override;
    void SetMacrolMenu(const std::string& caption, const std::vector<std::string>& items) override;
    void LimitFrame(bool preventSizing, bool preventClosing) override;
    void PlaceWindow(const WindowPlace& place) override;
    bool IsMinimized() override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;
    void HideToTray() override;

public slots:
    // The session manager asks to save before the session ends: any close from now on is
    // the session's end.
    void AcceptSessionEnd();
    // The session or the system ends the program (log-out, shutdown, SIGTERM): the window
    // closes without asking, even with PreventClosing.
    void EndSession();

signals:
    // The window has agreed to close: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();

    AlarmView* view_;
    WatchdeskCore core_;
    QSystemTrayIcon tray_;
    const QIcon normalIcon_, alertIcon_;
    QTimer playTimer_, systemTimer_;
    bool sessionEnding_ = false;
    bool preventSizing_ = false;

    QMenu* signalMenu_ = nullptr;
    QAction* soundOff_ = nullptr;
    QAction* relayOff_ = nullptr;
    QMenu* categoriesMenu_ = nullptr;
    QAction* categoriesSeparator_ = nullptr;
    QAction* soundAndRelayOff_ = nullptr;
    std::vector<QAction*> categoryItems_;
    QMenu* macrolMenu_ = nullptr;
    QMenu* trayMenu_ = nullptr;
};

}  // namespace watchdesk
