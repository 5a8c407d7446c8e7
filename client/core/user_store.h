// Where the control keeps what is not on the server: the operator's per-user settings
// store, the machine-wide values (server address and port), and its folders.
//
//   per-user store   $XDG_CONFIG_HOME/Norvane/<application>.ini (default ~/.config), an
//                    INI file per application with the store's sections and keys
//   machine values   $KLAXORA_MACHINE_INI, else /etc/Norvane/KlaxoraClient.ini, section
//                    [Version 3]; read only
//   data folder      $AppData, else $XDG_DATA_HOME (default ~/.local/share), then
//                    "Norvane/Klaxora/"; the program's folder when neither can be had
//
// Every path comes from the environment, so tests point all of them at a temporary folder.
// Texts are the system's 8-bit text; the files on disk are UTF-8 (platform/ini converts).
#pragma once

#include <string>
#include <string_view>

namespace alarmcore::store {

// The store's applications.
constexpr const char* kListViewApplication = "AlarmListView";
constexpr const char* kClientApplication = "Klaxora Client";

std::string UserStorePath(std::string_view application);

// A missing file, section or key gives defaultValue.
std::string GetSetting(std::string_view application, std::string_view section,
                       std::string_view key, std::string_view defaultValue);
// Creates the folders and the file as needed; false when it could not be written.
bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value);
bool DeleteSetting(std::string_view application, std::string_view section, std::string_view key);
bool DeleteSection(std::string_view application, std::string_view section);

std::string MachineIniPath();
// A machine value; defaultValue when the file or the value is missing, or when the value
// is longer than the 1 024 bytes the machine store holds.
std::string MachineValue(std::string_view name, std::string_view defaultValue);

// Both with a trailing "/".
std::string ApplicationFolder();
// Creates "Norvane/" and "Klaxora/" when missing; failures to create are ignored.
std::string DataFolder();

}  // namespace alarmcore::store
