/*
 * Reads the settings file through a Reader that pairs the INI path with the command line. File
 * reads one key, IfExists tells an absent key from an empty one, and Text and Flag let the command
 * line win. ReadSettings fills Settings key by key, ReadSounds probes the numbered sound sections,
 * and ReadMacrolItems parses one section by hand from the raw file bytes.
 */
#include "watchdesk/core/settings.h"

#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace watchdesk {

namespace {

using platform::text::LeadingInt;

constexpr const char* kGeneral = "General";
// A key exists when reading it with this default gives anything else.
constexpr const char* kAbsent = "%&%&";

// Cuts spaces and tabs from both ends; an all-blank line gives an empty view. The result points
// into s, so s must outlive it.
std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Any line that starts with "[" and holds a "]" anywhere counts as a header, so "[macrolmenu] ;
// the menu" is one.
bool StartsSection(std::string_view line) {
    return !line.empty() && line[0] == '[' && line.find(']') != std::string_view::npos;
}

// Holds only references, so the path and the command line must outlive the Reader, as they do in
// ReadSettings.
class Reader {
public:
    Reader(const std::string& path, const CommandLine& commandLine)
        : path_(path), commandLine_(commandLine) {}

    std::string File(const char* key, const std::string& defaultValue,
                     const char* section = kGeneral) const {
        return platform::ini::ReadString(path_, section, key, defaultValue);
    }
    // A key that is present with an empty value gives "", not nullopt. A key whose value is
    // exactly kAbsent reads as absent.
    std::optional<std::string> IfExists(const char* key) const {
        std::string value = File(key, kAbsent);
        if (value == kAbsent) return std::nullopt;
        return value;
    }
    // The command line's value when it gives one, else the file's.
    std::string Text(const char* key, const std::string& defaultValue) const {
        std::string given = commandLine_.Value(key);
        // An option with an empty value, such as "/AreaFilter:", counts as not given and leaves
        // the file's value. The UTF-8 option text is converted to match the file's 8-bit text.
        if (!given.empty()) return platform::text::Utf8ToAnsi(given);
        return File(key, defaultValue);
    }
    // Any non-zero leading number switches the flag on, so "1" and "-1" both do; an absent key
    // reads as "0".
    bool FileFlag(const char* key) const { return LeadingInt(File(key, "0")) != 0; }
    // A bare "/Key" switches the flag on, but nothing on the command line can switch off a flag
    // that the file turns on.
    bool Flag(const char* key) const { return commandLine_.Flag(key) || FileFlag(key); }

private:
    const std::string& path_;
    const CommandLine& commandLine_;
};

std::vector<SoundCategory> ReadSounds(const Reader& file) {
    std::vector<SoundCategory> sounds;
    // Sections are asked for by number, from Sound_0 to Sound_99, so the result follows number
    // order, not file order, and "Sound_07" is never read.
    for (int n = 0; n <= 99; ++n) {
        std::string section = "Sound_" + std::to_string(n);
        int behaviour = LeadingInt(file.File("SoundBehaviour", "0", section.c_str()));
        // An absent behaviour reads 0, so a section without a behaviour from 1 to 3 defines no
        // category.
        if (behaviour < 1 || behaviour > 3) continue;
        SoundCategory sound;
        sound.behaviour = static_cast<SoundBehaviour>(behaviour);
        sound.category = file.File("SoundCategory", "", section.c_str());
        sound.file = file.File("SoundFile", "", section.c_str());
        sound.pauseMs = LeadingInt(file.File("SoundFileDelay", "0", section.c_str()));
        sound.menuCaption = Trim(file.File("SoundMenuCaption", "", section.c_str()));
        sound.menuChecked = LeadingInt(file.File("SoundMenuChecked", "1", section.c_str())) != 0;
        sounds.push_back(std::move(sound));
    }
    return sounds;
}

}  // namespace

std::string SettingsPath(const CommandLine& commandLine, const std::string& programFolder) {
    std::string given = commandLine.Value("IniFile");
    return given.empty() ? programFolder + "Watchdesk.ini" : given;
}

Settings ReadSettings(const std::string& path, const CommandLine& commandLine) {
    Reader read(path, commandLine);
    Settings s;
    s.customer = platform::text::UpperAnsi(read.File("Customer", ""));
    s.viewUserName = read.FileFlag("ViewUserName");
    s.viewGroupNames = read.FileFlag("ViewGroupNames");
    s.groupNamesOption = platform::text::Utf8ToAnsi(commandLine.Value("GroupNames"));

    s.areaFilter = read.Text("AreaFilter", "");
    s.treeFilter = read.Text("TreeFilter", "");
    s.alarmSourceFilter = read.Text("AlarmSourceFilter", "");
    s.allowUserToAck = read.Flag("AllowUserToAck");
    s.allowUserToBlock = read.Flag("AllowUserToBlock");
    s.allowUserToManage = read.Flag("AllowUserToManage");
    // Set only when the key exists, so an explicit 0 still passes on false.
    if (auto v = read.IfExists("AllowUserToGoToPage")) s.allowUserToGoToPage = LeadingInt(*v) != 0;

    s.relayCategory = read.File("RelayCategory", "");
    s.relayComPort = LeadingInt(read.File("RelayCOMPort", "0"));
    // The 8-bit file text is converted back to UTF-8 because device paths are file-system paths.
    s.relayDevice = platform::text::AnsiToUtf8(read.File("RelayDevice", ""));
    s.relayDelayMs = LeadingInt(read.File("RelayDelay", "2000"));

    // Here the file wins: the command line only gives the default.
    s.restoreCategory =
        read.File("RestoreCategory", platform::text::Utf8ToAnsi(commandLine.Value("RestoreCategory")));

    s.startMinimized = read.Flag("StartMinimized");
    s.startMaximized = read.Flag("StartMaximized");
    s.preventClosing = read.Flag("PreventClosing");
    s.preventSizing = read.Flag("PreventSizing");
    s.showMacrolResult = read.Flag("ShowMacrolResult");
    // Each window edge may come from the command line; -1 is the default for all four.
    s.place.top = LeadingInt(read.Text("WindowTop", "-1"));
    s.place.left = LeadingInt(read.Text("WindowLeft", "-1"));
    s.place.height = LeadingInt(read.Text("WindowHeight", "-1"));
    s.place.width = LeadingInt(read.Text("WindowWidth", "-1"));

    s.sortKey = read.IfExists("SortKey");
    s.sortOrder = read.IfExists("SortOrder");
    if (auto v = read.IfExists("Sorted")) s.sorted = LeadingInt(*v) != 0;
    if (auto v = read.IfExists("SortResetTime")) s.sortResetTime = LeadingInt(*v);
    s.primaryIniFile = read.Text("PrimaryIniFile", "");
    s.serverAddress = read.Text("ServerAddress", "");
    s.serverPort = LeadingInt(read.Text("ServerPort", std::to_string(protocol::kDefaultClientPort)));

    s.sounds = ReadSounds(read);
    s.macrolMenuCaption = read.File("MenuCaption", "Macrol", "MacrolMenu");
    // The items come from the raw file, not through the INI layer.
    s.macrolItems = ReadMacrolItems(path);
    return s;
}

std::vector<MacrolItem> ReadMacrolItems(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) return {};
    // Turns the file's bytes into the same 8-bit text that the INI layer gives, so captions match
    // the other settings.
    std::string text = platform::text::FileTextToAnsi(bytes);
    std::vector<MacrolItem> items;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // Trim leaves "\r", so a CRLF line such as "A=Cmd A\r" has it cut here and is trimmed
        // again.
        if (!line.empty() && line.back() == '\r') line = Trim(line.substr(0, line.size() - 1));
        if (!inSection) {
            // Lines are skipped until a header whose name, between "[" and the first "]", is
            // MacrolMenu in any case.
            inSection = StartsSection(line) &&
                        platform::text::EqualsNoCase(line.substr(1, line.find(']') - 1), "MacrolMenu");
            continue;
        }
        // The next header ends the walk, so a later [MacrolMenu] section adds nothing.
        if (StartsSection(line)) break;
        if (line.empty() || line[0] == ';') continue;
        // Written by hand with blanks to line things up; one pass halves each run.
        std::string kept;
        // Each pair of blanks keeps one and skips one: "a  b" becomes "a b", and three blanks
        // become two.
        for (size_t i = 0; i < line.size(); ++i) {
            kept += line[i];
            if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') ++i;
        }
        size_t eq = kept.find('=');
        if (eq == std::string::npos) continue;
        std::string_view rest = std::string_view(kept).substr(eq + 1);
        MacrolItem item{std::string(Trim(std::string_view(kept).substr(0, eq))),
                        std::string(Trim(rest.substr(0, rest.find('='))))};
        // The MenuCaption line, in any case, is the menu's caption, which is read through the INI
        // layer.
        if (platform::text::EqualsNoCase(item.caption, "MenuCaption")) continue;
        items.push_back(std::move(item));
    }
    return items;
}

std::string RelayDevicePath(const Settings& settings) {
    if (!settings.relayDevice.empty()) return settings.relayDevice;
    // Port 3 gives /dev/ttyS2; 0, negative numbers and anything above 16 give no relay.
    if (settings.relayComPort < 1 || settings.relayComPort > 16) return {};
    return "/dev/ttyS" + std::to_string(settings.relayComPort - 1);
}

}  // namespace watchdesk
