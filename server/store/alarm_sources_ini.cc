/*
 * Reads every section of the INI text whose name starts with the prefix, in any case, and turns
 * each into an AlarmSource appended to the caller's vector. Each candidate passes three gates in
 * order: the source limit, a name not yet in the vector (compared without case), and a folder that
 * can be made under the data folder. A refused section logs one line and takes no index, so the
 * indices of the sources that are added stay contiguous.
 */
#include "server/store/alarm_sources_ini.h"

#include "platform/ini.h"
#include "platform/text.h"
#include "server/base/log.h"
#include "server/store/source_folders.h"

namespace heraldon {

namespace {

constexpr std::string_view kSectionPrefix = "AlarmSource_";

// Keeps at most bufferSize - 1 bytes, e.g. 255 for 256, so bufferSize must be at least 1.
std::string Cut(std::string text, size_t bufferSize) {
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    return text;
}

bool NameTaken(const std::vector<std::unique_ptr<AlarmSource>>& sources, const std::string& name) {
    for (const auto& source : sources) {
        if (platform::text::EqualsNoCase(source->name, name)) return true;
    }
    return false;
}

}  // namespace

void LoadAlarmSources(const std::string& ini, const std::string& dataFolder, bool resetFolders,
                      const std::tm& localNow, std::vector<std::unique_ptr<AlarmSource>>& sources) {
    for (const std::string& section : platform::ini::SectionNames(ini)) {
        if (section.size() < kSectionPrefix.size() ||
            !platform::text::EqualsNoCase(section.substr(0, kSectionPrefix.size()),
                                          kSectionPrefix)) {
            continue;
        }
        // Checked before the name, so once the vector is full the first later section, valid or
        // not, logs once and ends the loop.
        if (sources.size() > kMaxAlarmSources - 1) {
            Log("More than 127 Alarm Sources, will ignore section '%s'!", section.c_str());
            break;
        }
        AlarmSourceSettings s;
        s.name = Cut(section.substr(kSectionPrefix.size()), 256);
        if (NameTaken(sources, s.name)) {
            Log("Alarm Source '%s' is already defined", s.name.c_str());
            continue;
        }
        s.description = Cut(platform::ini::ReadString(ini, section, "Description", ""), 256);
        s.tagPrefix = Cut(platform::ini::ReadString(ini, section, "TagPrefix", ""), 256);
        s.failedCategory = platform::ini::ReadInt(ini, section, "CategoryWhenConnectionFailed", 0);
        s.failedArea = platform::ini::ReadInt(ini, section, "AreaWhenConnectionFailed", 0);
        s.keepAliveInterval = platform::ini::ReadInt(ini, section, "KeepAliveInterval", 0);

        std::string folder = SourceFolderPath(dataFolder, s.name);
        bool usable = IsUsableFolderName(s.name);
        // Only a usable name is moved aside, so a name such as a/b never reaches a path operation
        // on disk.
        if (usable && resetFolders) MoveSourceFolderAside(folder, localNow);
        if (!usable || !CreateSourceFolders(folder)) {
            Log("Alarm Source '%s' has an invalid name (directory could not be created)",
                s.name.c_str());
            continue;
        }
        // Taken from the size after all refusals, so it equals the new source's position in the
        // vector.
        int index = static_cast<int>(sources.size());
        sources.push_back(std::make_unique<AlarmSource>(s, index, folder + "/"));
        Log("Alarm Source '%s' was added", s.name.c_str());
    }
}

}  // namespace heraldon
