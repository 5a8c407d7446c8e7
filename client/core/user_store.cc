/*
 * Works out where the per-user settings, the machine values and the data folder live, and hands
 * reads and writes on those paths to platform::ini. Each call rebuilds its path from the
 * environment and nothing is cached, so a changed XDG_CONFIG_HOME, KLAXORA_MACHINE_INI or AppData
 * applies to the next call. The per-user file is StoreFolder() plus the application name and
 * ".ini". When ConfigHome() is empty, that folder falls back to ApplicationFolder(). SaveSetting
 * ensures the folders before it writes, while reads and deletes go straight to the file.
 */
#include "client/core/user_store.h"

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "platform/ini.h"

namespace alarmcore::store {

namespace {

// MachineValue reads only this section of the machine file.
constexpr const char* kMachineSection = "Version 3";
// A value longer than this is replaced by the caller's default, not cut to this length.
constexpr size_t kMachineValueMax = 1024;

// An empty path stays empty, so callers can still test the result for emptiness.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

// An unset variable and an empty one both give "".
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $XDG_CONFIG_HOME, else ~/.config; empty when neither is an absolute path.
std::string ConfigHome() {
    std::string xdg = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored; for example "cfg" falls through to HOME.
    if (!xdg.empty() && xdg[0] == '/') return WithSlash(xdg);
    std::string home = Env("HOME");
    if (!home.empty() && home[0] == '/') return WithSlash(home) + ".config/";
    return "";
}

// With XDG_CONFIG_HOME=/tmp/c this gives /tmp/c/Norvane/. With no config home it gives the program
// folder itself, with no Norvane subfolder.
std::string StoreFolder() {
    std::string home = ConfigHome();
    return home.empty() ? ApplicationFolder() : home + "Norvane/";
}

}  // namespace

std::string UserStorePath(std::string_view application) {
    return StoreFolder() + std::string(application) + ".ini";
}

std::string GetSetting(std::string_view application, std::string_view section,
                       std::string_view key, std::string_view defaultValue) {
    return platform::ini::ReadString(UserStorePath(application), std::string(section),
                                     std::string(key), std::string(defaultValue));
}

bool SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                 std::string_view value) {
    std::string home = ConfigHome();
    // Only the config chain is ensured, the parent before its Norvane/ child; in the
    // program-folder fallback nothing is created here.
    if (!home.empty()) {
        platform::fs::EnsureFolder(home);
        platform::fs::EnsureFolder(StoreFolder());
    }
    return platform::ini::WriteString(UserStorePath(application), std::string(section),
                                      std::string(key), std::string(value));
}

bool DeleteSetting(std::string_view application, std::string_view section, std::string_view key) {
    return platform::ini::DeleteKey(UserStorePath(application), std::string(section), std::string(key));
}

bool DeleteSection(std::string_view application, std::string_view section) {
    return platform::ini::DeleteSection(UserStorePath(application), std::string(section));
}

std::string MachineIniPath() {
    std::string path = Env("KLAXORA_MACHINE_INI");
    return path.empty() ? "/etc/Norvane/KlaxoraClient.ini" : path;
}

std::string MachineValue(std::string_view name, std::string_view defaultValue) {
    std::string value = platform::ini::ReadString(MachineIniPath(), kMachineSection,
                                                  std::string(name), std::string(defaultValue));
    // The check is on the whole value read, so a 2000-byte value returns defaultValue rather than
    // its first 1024 bytes.
    return value.size() > kMachineValueMax ? std::string(defaultValue) : value;
}

std::string ApplicationFolder() { return platform::fs::ProgramFolder(); }

std::string DataFolder() {
    std::string base = Env("AppData");
    if (base.empty()) base = platform::fs::UserDataFolder();
    // With neither AppData nor a user data folder, nothing is created and the program folder is
    // returned.
    if (base.empty()) return ApplicationFolder();
    // On a fresh account ~/.local/share may not exist yet.
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    // Each level is ensured in turn, Norvane/ and then Klaxora/, so the result ends in
    // "Norvane/Klaxora/" whenever base is non-empty.
    std::string folder = WithSlash(base) + "Norvane/";
    platform::fs::EnsureFolder(folder);
    folder += "Klaxora/";
    platform::fs::EnsureFolder(folder);
    return folder;
}

}  // namespace alarmcore::store
