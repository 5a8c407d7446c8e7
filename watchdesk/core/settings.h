// Watchdesk's settings: "Watchdesk.ini" (section "General" unless noted) with the command
// line taking precedence where an option exists. Reading has no effects; WatchdeskCore
// applies the result in its start-up order.
//
// Texts are the system's 8-bit text (Windows-1252), as the INI layer gives them; paths are
// file-system paths (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/default_ports.h"
#include "watchdesk/core/command_line.h"
#include "watchdesk/core/window.h"

namespace watchdesk {

enum class SoundBehaviour { Beep = 1, PlayOnce = 2, Repeat = 3 };

// One "Sound_<n>" section that defines a category (SoundBehaviour 1, 2 or 3).
struct SoundCategory {
    std::string category;  // category range
    SoundBehaviour behaviour = SoundBehaviour::Beep;
    std::string file;      // wave file; without a "/" it lies in the "Sound" folder
    int pauseMs = 0;       // SoundFileDelay: the pause between two plays when repeating
    std::string menuCaption;  // its "&Signalkategorier" item; empty = none
    bool menuChecked = true;  // whether the category is switched on (with an item only)
    int menuIndex = -1;       // its item's index, -1 without one
    bool operator==(const SoundCategory&) const = default;
};

// One item of the Macrol menu.
struct MacrolItem {
    std::string caption;
    std::string codeToExecute;
};

struct Settings {
    std::string customer;  // upper-cased
    bool viewUserName = false;
    bool viewGroupNames = false;
    std::string groupNamesOption;  // /GroupNames:, groups separated by ","

    // Overrides of what the groups give; empty = none.
    std::string areaFilter, treeFilter, alarmSourceFilter;
    bool allowUserToAck = false, allowUserToBlock = false, allowUserToManage = false;
    std::optional<bool> allowUserToGoToPage;

    std::string relayCategory;
    int relayComPort = 0;      // 1 to 16 is COM1 to COM16, /dev/ttyS0 to /dev/ttyS15
    std::string relayDevice;   // "RelayDevice": a device path that replaces the COM port
    int relayDelayMs = 2000;   // 0 = on until the operator switches it off

    std::string restoreCategory;  // empty = a new alarm never restores the window

    bool startMinimized = false, startMaximized = false;
    bool preventClosing = false, preventSizing = false;
    bool showMacrolResult = false;
    WindowPlace place;

    std::optional<std::string> sortKey, sortOrder;
    std::optional<bool> sorted;
    std::optional<int> sortResetTime;
    std::string primaryIniFile, serverAddress;
    int serverPort = protocol::kDefaultClientPort;

    std::vector<SoundCategory> sounds;  // in section order; menuIndex still -1
    std::string macrolMenuCaption = "Macrol";
    std::vector<MacrolItem> macrolItems;
};

// The settings file: the /IniFile: path, or "Watchdesk.ini" in the program folder (with
// its trailing "/").
std::string SettingsPath(const CommandLine& commandLine, const std::string& programFolder);

Settings ReadSettings(const std::string& path, const CommandLine& commandLine);

// The "MacrolMenu" section as its own lines say: every line but "MenuCaption" is
// caption=command. A missing or unreadable file gives no items.
std::vector<MacrolItem> ReadMacrolItems(const std::string& path);

// The device of the relay: "RelayDevice" when given, else /dev/ttyS<n-1> for RelayCOMPort
// n from 1 to 16; empty (no relay) otherwise.
std::string RelayDevicePath(const Settings& settings);

}  // namespace watchdesk
