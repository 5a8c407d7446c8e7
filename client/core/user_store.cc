#include "client/core/user_store.h"

#include <cstdlib>

#include "platform/fs.h"
#include "platform/ini.h"

namespace alarmcore::store {

namespace {

std::string Folder() {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0') base = x;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') base = std::string(home) + "/.config";
    else base = "/tmp";
    if (base.back() != '/') base += '/';
    return base + "Norvane/";
}

}  // namespace

std::string UserStorePath(std::string_view application) {
    return Folder() + std::string(application) + ".ini";
}

std::string GetSetting(std::string_view application, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    return platform::ini::ReadString(UserStorePath(application), std::string(section), std::string(key),
                                     std::string(defaultValue));
}

bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value) {
    platform::fs::EnsureFolder(Folder());
    return platform::ini::WriteString(UserStorePath(application), std::string(section), std::string(key),
                                      std::string(value));
}

bool DeleteSetting(std::string_view application, std::string_view section, std::string_view key) {
    return platform::ini::DeleteKey(UserStorePath(application), std::string(section), std::string(key));
}

}  // namespace alarmcore::store
