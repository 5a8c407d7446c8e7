/*
 * Implements the program's behaviour behind its window. Start reads the settings and configures
 * the tray, menus, relay, sound and alarm control, setting the server port last. Each alarm event
 * can switch on the relay and the first matching sound category. The play timer ticks the sound
 * and the relay, while the system timer blinks the tray, keeps the tool tip and shows Macrol
 * results. Each box the core opens sets boxOpen_ while it is open, so boxes reached from nested
 * event loops wait rather than stack. SetItems keeps the window's signal items in step with
 * items_.
 */
#include "watchdesk/core/watchdesk_core.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/text.h"
#include "watchdesk/core/category_range.h"
#include "watchdesk/core/rights.h"

namespace watchdesk {

namespace {

using platform::text::LeadingInt;
using platform::text::Utf8ToAnsi;

constexpr const char* kProgramName = "Watchdesk";
constexpr const char* kCaption = "SCADA Klaxora Client";
constexpr const char* kCloseQuestion =
    "Är du säker på att du vill avsluta? Inga larm från SCADA kommer längre presenteras!";

}  // namespace

// The relay and the sound share the clock given in parts with the core.
WatchdeskCore::WatchdeskCore(Parts parts)
    : control_(parts.control),
      window_(parts.window),
      clock_(parts.clock),
      relay_(parts.relay, parts.clock),
      sound_(parts.player, parts.clock) {}

bool WatchdeskCore::Start(const StartInput& input) {
    // shownPicture_ records the drawn picture, so OnSystemTimer redraws only on a change.
    window_.ShowTrayIcon(TrayPicture::Normal);
    shownPicture_ = TrayPicture::Normal;
    programFolder_ = input.programFolder;

    CommandLine commandLine(input.arguments);
    std::string path = SettingsPath(commandLine, programFolder_);
    // Only a settings file named by IniFile must exist; without that option, the path from
    // SettingsPath is read as it is.
    if (!commandLine.Value("IniFile").empty() && !platform::fs::Exists(path)) {
        ShowBox(kProgramName, "Ini-file '" + Utf8ToAnsi(path) + "' does not exist!",
                MessageIcon::Warning);
        return false;
    }
    settings_ = ReadSettings(path, commandLine);

    const std::string& user = input.identity.userName;
    // The boxes show the system's groups, upper-cased, before the GroupNames option is appended.
    if (settings_.viewUserName) ShowBox("User Name", user, MessageIcon::Information);
    std::string groups = platform::text::UpperAnsi(input.identity.groupNames);
    if (settings_.viewGroupNames) ShowBox("Group Names", groups, MessageIcon::Information);
    if (!settings_.groupNamesOption.empty()) {
        // Example: system groups "users/styrn" and the option "styrs,STYR2" give
        // "USERS/STYRN/styrs/STYR2". With no system groups, no leading slash is added.
        if (!groups.empty()) groups += '/';
        std::string extra = settings_.groupNamesOption;
        std::replace(extra.begin(), extra.end(), ',', '/');
        groups += extra;
    }
    control_.SetUserName(user);

    Access access = DecideAccess(user, groups, settings_);
    // Only granted rights are put, so a right that is not granted never reaches the control.
    if (access.allowUserToAck) control_.SetAllowUserToAck(true);
    if (access.allowUserToBlock) control_.SetAllowUserToBlock(true);
    if (access.allowUserToManage) control_.SetAllowUserToManage(true);
    if (access.allowUserToDisableAlarmSource) control_.SetAllowUserToDisableAlarmSource(true);
    control_.SetAreaFilter(access.areaFilter);
    if (access.alarmSourceFilter) control_.SetAlarmSourceFilter(*access.alarmSourceFilter);

    // Without a category the relay has nothing to signal (an empty range would mean
    // category 0 alone, and nothing would show the operator how to switch it off). A
    // negative time is taken as no time: on until the operator switches it off, with the
    // menu to do so, rather than on for good with no way to end it.
    relay_.Configure(settings_.relayCategory.empty() ? std::string() : RelayDevicePath(settings_),
                     std::max(0, settings_.relayDelayMs));
    // A relay that stays on gets the Signal menu, so the operator can switch it off.
    if (relay_.Configured() && relay_.StaysOn()) window_.ShowSignalMenu();

    int nextMenuIndex = 0;
    for (SoundCategory& sound : settings_.sounds) {
        // Any category that plays a file shows the Signal menu for its Sound off item; a beep has
        // nothing to switch off.
        if (sound.behaviour != SoundBehaviour::Beep) window_.ShowSignalMenu();
        if (!sound.menuCaption.empty()) {
            // Indexes count only categories with a caption, in list order, so they match the order
            // of the added items. Categories without a caption keep the index they were read with.
            sound.menuIndex = nextMenuIndex++;
            window_.AddCategoryItem(sound.menuCaption, sound.menuChecked);
        }
    }

    std::vector<std::string> macrolCaptions;
    for (const MacrolItem& item : settings_.macrolItems) macrolCaptions.push_back(item.caption);
    window_.SetMacrolMenu(settings_.macrolMenuCaption, macrolCaptions);

    window_.SetCaption(std::string(kCaption) + " (" + user + ") - version " + KLAXORA_VERSION +
                       " (komponentversion " +
                       Property(alarm_property::kCounts, alarm_property::kVersion) + ")");

    if (settings_.startMaximized) window_.Maximize();
    if (settings_.startMinimized) window_.Minimize();
    window_.LimitFrame(settings_.preventSizing, settings_.preventClosing);
    window_.PlaceWindow(settings_.place);

    // Optional settings are put only when present, and in this order, which the tests check.
    if (settings_.sortKey) control_.SetSortKey(*settings_.sortKey);
    if (settings_.sortOrder) control_.SetSortOrder(*settings_.sortOrder);
    if (settings_.sorted) control_.SetSorted(*settings_.sorted);
    if (settings_.sortResetTime) control_.SetSortResetTime(*settings_.sortResetTime);
    if (!settings_.primaryIniFile.empty()) control_.SetPrimaryIniFile(settings_.primaryIniFile);
    if (!settings_.serverAddress.empty()) control_.SetServerAddress(settings_.serverAddress);
    if (settings_.allowUserToGoToPage) control_.SetAllowUserToGoToPage(*settings_.allowUserToGoToPage);
    // Last: the control connects once it has its port.
    control_.SetServerPort(settings_.serverPort);

    // Marks the start for OnSystemTimer's one-second wait before the first tool tip.
    startedAtMs_ = clock_.NowMs();
    return true;
}

void WatchdeskCore::OnAlarmStateChange(int handle) {
    const std::optional<AlarmControl::AlarmFacts> alarm = control_.StateAndCategory(handle);
    // Only state 1 signals (an active, unacknowledged alarm, as the tests name it). An unknown
    // handle gives no facts, and nothing happens.
    if (!alarm || alarm->state != 1) return;
    const int category = alarm->category;
    // Changes gather in a copy, so SetItems updates the window at most once.
    SignalItems items = items_;

    // Each matching alarm switches the relay on again. The relay off item is offered only for a
    // relay that stays on.
    if (relay_.Configured() && InCategoryRange(settings_.relayCategory, category)) {
        relay_.SwitchOn();
        if (relay_.StaysOn()) items.relayOff = true;
    }

    // Picks the first category in list order whose range holds the alarm's category and that is
    // either not on the menu (negative menuIndex) or checked there. Later matches are never looked
    // at.
    auto sound = std::find_if(settings_.sounds.begin(), settings_.sounds.end(),
                              [category](const SoundCategory& s) {
                                  return InCategoryRange(s.category, category) &&
                                         (s.menuIndex < 0 || s.menuChecked);
                              });
    if (sound != settings_.sounds.end()) {
        // The matching category's pause and file replace those of the category before, even for a
        // beep.
        sound_.SetPause(sound->pauseMs);
        sound_.Load(SoundPath(sound->file));
        switch (sound->behaviour) {
        case SoundBehaviour::Beep:
            // A beep sets no item, since there is nothing left to switch off.
            sound_.Beep();
            break;
        case SoundBehaviour::PlayOnce:
            sound_.PlayOnce();
            items.soundOff = true;
            break;
        case SoundBehaviour::Repeat:
            sound_.Repeat();
            items.soundOff = true;
            break;
        }
    }
    SetItems(items);

    // A restore category brings a minimized window back. Any other alarm sets the flag, which
    // makes the tray blink until the window leaves the minimized state.
    if (window_.IsMinimized()) {
        if (!settings_.restoreCategory.empty() && InCategoryRange(settings_.restoreCategory, category)) {
            window_.Restore();
        } else {
            newAlarmWhileMinimized_ = true;
        }
    }
}

void WatchdeskCore::OnPlayTimer() {
    // Both run every 500 ms, so a sound pause ends on the first tick at or after its end time.
    sound_.Tick();
    relay_.Tick();
}

void WatchdeskCore::OnSystemTimer() {
    using namespace alarm_property;
    // LeadingInt reads the number at the start of the text. Any non-zero value, such as "-1",
    // counts as true, and "0" counts as false.
    bool loggedIn = LeadingInt(Property(kCounts, kLoggedIn)) != 0;
    bool connected = LeadingInt(Property(kCounts, kConnected)) != 0;
    bool trouble = newAlarmWhileMinimized_ || !loggedIn || !connected || control_.VisibleSourceFaults() > 0;
    // blinkOn_ flips on every call, trouble or not, so trouble shows Alert on every other call:
    // four calls give two Alert pictures.
    TrayPicture picture = blinkOn_ && trouble ? TrayPicture::Alert : TrayPicture::Normal;
    blinkOn_ = !blinkOn_;

    // The first second belongs to connecting; "(anslutningsfel!)" before that would alarm
    // for nothing.
    if (clock_.NowMs() - startedAtMs_ > 1000) {
        // The second line shows a connection error first, then a missing login, and otherwise the
        // active and unacknowledged counts.
        std::string tip = std::string(kCaption) + "\n";
        if (!connected) {
            tip += "(anslutningsfel!)";
        } else if (!loggedIn) {
            tip += "(SCADA ej anslutet!)";
        } else {
            tip += "Aktiva: " + Property(kCounts, kActiveCount) + "\nOkvitt: " +
                   Property(kCounts, kUnackedCount);
        }
        if (tip != toolTip_) {
            toolTip_ = tip;
            window_.SetTrayToolTip(tip);
        }
    }
    if (picture != shownPicture_) {
        shownPicture_ = picture;
        window_.ShowTrayIcon(picture);
    }

    if (settings_.showMacrolResult) {
        // The control is asked for a result only when ShowMacrolResult is set, and empty answers
        // are dropped.
        std::string result = control_.ExecuteMacrol();
        if (!result.empty()) macrolResults_.push_back(std::move(result));
        // Called even without a new result, so results held back while a box was open are shown
        // once it has closed.
        ShowMacrolResults();
    }
}

void WatchdeskCore::SoundOff() {
    sound_.Off();
    SignalItems items = items_;
    // SetItems also clears the combined item when the relay item is off too.
    items.soundOff = false;
    SetItems(items);
}

void WatchdeskCore::RelayOff() {
    relay_.SwitchOff();
    SignalItems items = items_;
    items.relayOff = false;
    SetItems(items);
}

void WatchdeskCore::SoundAndRelayOff() {
    relay_.SwitchOff();
    sound_.Off();
    // Empty items clear all three, and SetItems writes only if any of them was set.
    SetItems({});
}

void WatchdeskCore::ToggleCategory(int menuIndex) {
    for (SoundCategory& sound : settings_.sounds) {
        // Without the menuIndex >= 0 check, ToggleCategory(-1) would flip every category that has
        // no caption.
        if (sound.menuIndex == menuIndex && menuIndex >= 0) {
            sound.menuChecked = !sound.menuChecked;
            window_.SetCategoryChecked(menuIndex, sound.menuChecked);
        }
    }
}

void WatchdeskCore::RunMacrol(int index) {
    // Indexes outside the Macrol items are ignored, negative ones included.
    if (index < 0 || static_cast<size_t>(index) >= settings_.macrolItems.size()) return;
    control_.SetExecuteMacrol(settings_.macrolItems[static_cast<size_t>(index)].codeToExecute);
}

void WatchdeskCore::OnWindowStateChanged(WindowState state) {
    // With PreventSizing and StartMaximized, a return to normal size maximizes the window again.
    if (state == WindowState::Normal && settings_.preventSizing && settings_.startMaximized) {
        window_.Maximize();
    }
    if (state == WindowState::Minimized) {
        if (window_.HasTray()) window_.HideToTray();
    } else {
        // Any state other than minimized ends the tray blink for alarms that came while minimized.
        newAlarmWhileMinimized_ = false;
    }
}

void WatchdeskCore::OnTrayActivated() {
    if (window_.IsMinimized()) {
        window_.Restore();
    } else if (!settings_.preventSizing) {
        window_.Minimize();
    }
}

bool WatchdeskCore::MayClose(bool sessionEnding) {
    if (sessionEnding) return true;
    // Refused while a box of ours is open, so a close request from a nested loop cannot stack a
    // question on it.
    if (settings_.preventClosing || boxOpen_) return false;
    boxOpen_ = true;
    bool yes = window_.AskYesNo(kProgramName, Utf8ToAnsi(kCloseQuestion));
    boxOpen_ = false;
    // Results that came in while the question was open are shown now.
    ShowMacrolResults();
    return yes;
}

std::string WatchdeskCore::Property(int handle, int property) {
    return control_.GetAlarmProperty(handle, property);
}

std::string WatchdeskCore::SoundPath(const std::string& file) const {
    std::string path = platform::text::AnsiToUtf8(file);
    // A name with no slash lies in the Sound folder: "horn.wav" becomes programFolder_ +
    // "Sound/horn.wav". Paths with a slash and empty names pass as they are, and Load ignores an
    // empty one.
    if (!path.empty() && path.find('/') == std::string::npos) return programFolder_ + "Sound/" + path;
    return path;
}

// "Stäng &av ljud och signalrelä" is there for whatever one of the other two would switch off.
void WatchdeskCore::SetItems(SignalItems items) {
    // The combined item always follows the other two, so callers never set it themselves.
    items.soundAndRelayOff = items.soundOff || items.relayOff;
    if (items == items_) return;
    items_ = items;
    window_.SetSignalItems(items_);
}

void WatchdeskCore::ShowBox(const std::string& title, const std::string& text, MessageIcon icon) {
    // Stays set for as long as the modal box runs, including its nested event loop.
    boxOpen_ = true;
    window_.ShowMessage(title, text, icon);
    boxOpen_ = false;
}

// One box at a time: a result that comes while a box is open waits for it to close.
void WatchdeskCore::ShowMacrolResults() {
    // Results that ticks inside a box queue are picked up by this same loop once that box closes.
    // Nested calls return at once because boxOpen_ is set.
    while (!boxOpen_ && !macrolResults_.empty()) {
        // Taken and popped before ShowBox, because ShowBox's nested loop may push to the deque.
        std::string result = std::move(macrolResults_.front());
        macrolResults_.pop_front();
        ShowBox(kProgramName, "Macrol execution result: '" + result + "'", MessageIcon::Information);
    }
}

}  // namespace watchdesk
