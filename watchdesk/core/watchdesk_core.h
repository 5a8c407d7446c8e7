// Watchdesk without its widgets: start-up, the alarm sound and relay, the tray icon, the
// menus' commands and the window's behaviour, over the control, the window, the devices
// and a clock given to it.
//
// Single-threaded: everything runs on the user-interface thread. Modal boxes run a nested
// event loop, so the timers and the control's event may call in again while one is open.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "watchdesk/core/alarm_control.h"
#include "watchdesk/core/alarm_relay.h"
#include "watchdesk/core/devices.h"
#include "watchdesk/core/identity.h"
#include "watchdesk/core/settings.h"
#include "watchdesk/core/sound_signal.h"
#include "watchdesk/core/window.h"

namespace watchdesk {

class WatchdeskCore {
public:
    // Both timers of the window tick at this interval.
    static constexpr int kTimerIntervalMs = 500;

    struct Parts {
        AlarmControl& control;
        WatchdeskWindow& window;
        RelayPort& relay;
        SoundPlayer& player;
        Clock& clock;
    };

    struct StartInput {
        std::vector<std::string> arguments;  // the command line, without the program
        std::string programFolder;           // with a trailing "/"
        Identity identity;
    };

    enum class WindowState { Normal, Minimized, Maximized };

    explicit WatchdeskCore(Parts parts);

    // Reads the settings and configures the window and the control. False when the program
    // has to end (the settings file named on the command line does not exist).
    bool Start(const StartInput& input);

    // The control's AlarmStateChange event.
    void OnAlarmStateChange(int handle);
    void OnPlayTimer();
    void OnSystemTimer();
    void OnSoundFinished() { sound_.OnFinished(); }

    // Menu commands.
    void SoundOff();
    void RelayOff();
    void SoundAndRelayOff();
    void ToggleCategory(int menuIndex);
    void RunMacrol(int index);

    void OnWindowStateChanged(WindowState state);
    void OnTrayActivated();
    // Whether the window may close. sessionEnding: the session or the system ends the
    // program (log-out, shutdown, SIGTERM), which even PreventClosing does not refuse.
    bool MayClose(bool sessionEnding);

    const Settings& settings() const { return settings_; }
    const SignalItems& signalItems() const { return items_; }
    bool relayOn() const { return relay_.IsOn(); }
    SoundSignal::State soundState() const { return sound_.state(); }

private:
    std::string Property(int handle, int property);
    std::string SoundPath(const std::string& file) const;
    void SetItems(SignalItems items);
    void ShowBox(const std::string& title, const std::string& text, MessageIcon icon);
    void ShowMacrolResults();

    AlarmControl& control_;
    WatchdeskWindow& window_;
    Clock& clock_;
    AlarmRelay relay_;
    SoundSignal sound_;

    Settings settings_;
    std::string programFolder_;
    SignalItems items_;
    bool newAlarmWhileMinimized_ = false;  // m_NewAlarmHasArrivedWhenWeAreMinimized

    int64_t startedAtMs_ = 0;
    bool blinkOn_ = false;
    TrayPicture shownPicture_ = TrayPicture::Normal;
    std::string toolTip_;

    bool boxOpen_ = false;  // a modal box of ours is open; no other may stack on it
    std::deque<std::string> macrolResults_;
};

}  // namespace watchdesk
