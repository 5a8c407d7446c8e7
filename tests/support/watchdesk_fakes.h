// Stand-ins for what WatchdeskCore drives: they record what was asked of them, in order,
// and answer what a test tells them to.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "watchdesk/core/alarm_control.h"
#include "watchdesk/core/devices.h"
#include "watchdesk/core/window.h"

namespace testing_support {

// Time moves only when a test calls Advance or writes now. It starts above zero, so NowMs minus
// 5000 is still 995000.
class FakeClock : public watchdesk::Clock {
public:
    int64_t NowMs() override { return now; }
    void Advance(int64_t ms) { now += ms; }
    int64_t now = 1'000'000;
};

class FakeRelayPort : public watchdesk::RelayPort {
public:
    // Each call is counted, even when the relay is already on. SwitchOff leaves device as it was,
    // so the last device switched stays readable.
    void SwitchOn(const std::string& device) override {
        on = true;
        this->device = device;
        ++switchedOn;
    }
    void SwitchOff() override { on = false; }
    bool on = false;
    std::string device;
    int switchedOn = 0;
};

class FakeSoundPlayer : public watchdesk::SoundPlayer {
public:
    // Loading a sound clears playing, as if the previous sound stopped, but it does not count as a
    // Stop.
    void Load(const std::string& path) override {
        loads.push_back(path);
        playing = false;
    }
    void Play() override {
        ++plays;
        playing = true;
    }
    void Stop() override {
        ++stops;
        playing = false;
    }
    // This only reads the field, so a test can set playing to false to make a sound end.
    bool IsPlaying() override { return playing; }
    void Beep() override { ++beeps; }

    std::vector<std::string> loads;
    int plays = 0, stops = 0, beeps = 0;
    bool playing = false;
};

// Every property put is logged as "Name=value" in call order; GetAlarmProperty answers from
// a table (empty for what it does not hold), as a control without a connection does, and
// so does StateAndCategory from its alarms.
// Base is AlarmControl, or a widget that implements it (the window's tests).
template <typename Base = watchdesk::AlarmControl>
class BasicFakeAlarmControl : public Base {
public:
    void SetUserName(const std::string& v) override { Log("UserName", v); }
    void SetAllowUserToAck(bool v) override { Log("AllowUserToAck", v); }
    void SetAllowUserToBlock(bool v) override { Log("AllowUserToBlock", v); }
    void SetAllowUserToManage(bool v) override { Log("AllowUserToManage", v); }
    void SetAllowUserToDisableAlarmSource(bool v) override { Log("AllowUserToDisableAlarmSource", v); }
    void SetAllowUserToGoToPage(bool v) override { Log("AllowUserToGoToPage", v); }
    void SetAreaFilter(const std::string& v) override { Log("AreaFilter", v); }
    void SetAlarmSourceFilter(const std::string& v) override { Log("AlarmSourceFilter", v); }
    void SetSortKey(const std::string& v) override { Log("SortKey", v); }
    void SetSortOrder(const std::string& v) override { Log("SortOrder", v); }
    void SetSorted(bool v) override { Log("Sorted", v); }
    // Numbers are logged as decimal text, for example "SortResetTime=30".
    void SetSortResetTime(int v) override { Log("SortResetTime", std::to_string(v)); }
    void SetPrimaryIniFile(const std::string& v) override { Log("PrimaryIniFile", v); }
    void SetServerAddress(const std::string& v) override { Log("ServerAddress", v); }
    void SetServerPort(int v) override { Log("ServerPort", std::to_string(v)); }
    void SetExecuteMacrol(const std::string& v) override { Log("ExecuteMacrol", v); }
    // Queued answers come out in the order they were pushed; once the queue is empty, the answer
    // is an empty string.
    std::string ExecuteMacrol() override {
        if (macrolResults.empty()) return {};
        std::string r = macrolResults.front();
        macrolResults.pop_front();
        return r;
    }
    // Every read is counted, misses included, so a test can check how often the core polled.
    std::string GetAlarmProperty(int handle, int property) override {
        ++propertyReads;
        auto it = properties.find({handle, property});
        return it == properties.end() ? std::string() : it->second;
    }
    int VisibleSourceFaults() override { return sourceFaults; }
    // An unknown handle gives nullopt, as for an alarm the control does not hold.
    std::optional<watchdesk::AlarmControl::AlarmFacts> StateAndCategory(int handle) override {
        auto it = alarms.find(handle);
        if (it == alarms.end()) return std::nullopt;
        return it->second;
    }

    // An alarm as StateAndCategory reports it.
    void SetAlarm(int handle, int state, int category) { alarms[handle] = {state, category}; }
    // Logged in and connected, with the given counts.
    void SetConnected(int active = 0, int unacked = 0) {
        using namespace watchdesk::alarm_property;
        // LoggedIn uses "-1" for true, the same text Log writes for a true bool. The counts are
        // stored under the kCounts handle.
        properties[{kCounts, kLoggedIn}] = "-1";
        properties[{kCounts, kConnected}] = "1";
        properties[{kCounts, kActiveCount}] = std::to_string(active);
        properties[{kCounts, kUnackedCount}] = std::to_string(unacked);
    }

    // Each entry has the form "Name=value", in call order.
    std::vector<std::string> puts;
    std::map<std::pair<int, int>, std::string> properties;
    std::map<int, watchdesk::AlarmControl::AlarmFacts> alarms;
    int sourceFaults = 0;
    int propertyReads = 0;
    std::deque<std::string> macrolResults;

private:
    void Log(const char* name, const std::string& v) { puts.push_back(std::string(name) + "=" + v); }
    // Booleans are logged as "-1" for true and "0" for false, for example "AllowUserToAck=-1".
    void Log(const char* name, bool v) { Log(name, std::string(v ? "-1" : "0")); }
};

using FakeAlarmControl = BasicFakeAlarmControl<>;

class FakeWindow : public watchdesk::WatchdeskWindow {
public:
    struct Message {
        std::string title, text;
        watchdesk::MessageIcon icon;
        bool operator==(const Message&) const = default;
    };

    void SetCaption(const std::string& c) override { caption = c; }
    void ShowTrayIcon(watchdesk::TrayPicture p) override { pictures.push_back(p); }
    void SetTrayToolTip(const std::string& t) override {
        toolTip = t;
        ++toolTipWrites;
    }
    bool HasTray() override { return hasTray; }
    // This acts like a modal box: openBoxes stays raised while whileBoxOpen runs. A callback that
    // opens another box therefore pushes maxOpenBoxes to 2, which lets a test see boxes stacking.
    void ShowMessage(const std::string& title, const std::string& text,
                     watchdesk::MessageIcon icon) override {
        messages.push_back({title, text, icon});
        ++openBoxes;
        maxOpenBoxes = std::max(maxOpenBoxes, openBoxes);
        if (whileBoxOpen) whileBoxOpen();
        --openBoxes;
    }
    // Only the text is recorded, not the title. The answer is whatever answerYes holds, with the
    // same open-box counting as ShowMessage.
    bool AskYesNo(const std::string& title, const std::string& text) override {
        questions.push_back(text);
        ++openBoxes;
        maxOpenBoxes = std::max(maxOpenBoxes, openBoxes);
        if (whileBoxOpen) whileBoxOpen();
        --openBoxes;
        return answerYes;
    }
    void ShowSignalMenu() override { signalMenuShown = true; }
    void SetSignalItems(const watchdesk::SignalItems& i) override { items = i; }
    void AddCategoryItem(const std::string& caption, bool checked) override {
        categories.push_back({caption, checked});
    }
    void SetCategoryChecked(int menuIndex, bool checked) override {
        // at() throws std::out_of_range for an index that no AddCategoryItem call created.
        categories.at(static_cast<size_t>(menuIndex)).second = checked;
    }
    void SetMacrolMenu(const std::string& caption, const std::vector<std::string>& items) override {
        macrolCaption = caption;
        macrolItems = items;
    }
    void LimitFrame(bool sizing, bool closing) override {
        preventSizing = sizing;
        preventClosing = closing;
    }
    void PlaceWindow(const watchdesk::WindowPlace& p) override { place = p; }
    bool IsMinimized() override { return minimized; }
    // actions records the order of the window commands. minimized follows them, but HideToTray
    // leaves minimized unchanged.
    void Minimize() override {
        Act("Minimize");
        minimized = true;
    }
    void Maximize() override {
        Act("Maximize");
        minimized = false;
    }
    void Restore() override {
        Act("Restore");
        minimized = false;
    }
    void HideToTray() override { Act("HideToTray"); }

    std::string caption, toolTip;
    int toolTipWrites = 0;
    std::vector<watchdesk::TrayPicture> pictures;
    // This is true by default; a test clears it to play a desktop without a tray.
    bool hasTray = true;
    std::vector<Message> messages;
    std::vector<std::string> questions;
    bool answerYes = false;
    int openBoxes = 0, maxOpenBoxes = 0;
    std::function<void()> whileBoxOpen;  // what the nested event loop of a modal box runs
    bool signalMenuShown = false;
    watchdesk::SignalItems items;
    std::vector<std::pair<std::string, bool>> categories;
    std::string macrolCaption;
    std::vector<std::string> macrolItems;
    bool preventSizing = false, preventClosing = false;
    watchdesk::WindowPlace place;
    bool minimized = false;
    std::vector<std::string> actions;

private:
    void Act(const char* what) { actions.push_back(what); }
};

}  // namespace testing_support
