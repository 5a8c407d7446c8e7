// Where the control keeps what is not on the server: the operator's per-user settings
// store, $XDG_CONFIG_HOME/Norvane/<application>.ini (default ~/.config).
#pragma once

#include <string>
#include <string_view>

namespace alarmcore::store {

constexpr const char* kListViewApplication = "AlarmListView";
constexpr const char* kClientApplication = "Klaxora Client";

std::string UserStorePath(std::string_view application);
std::string GetSetting(std::string_view application, std::string_view section,
                       std::string_view key, std::string_view defaultValue);
bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value);
bool DeleteSetting(std::string_view application, std::string_view section, std::string_view key);

}  // namespace alarmcore::store
