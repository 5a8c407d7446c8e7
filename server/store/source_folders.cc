/*
 * Maps an Alarm Source's name to its folder inside the data folder, refuses names that would leave
 * that folder, and creates the folder with its "Historic" and "Comment" subfolders. It can also
 * rename an existing folder aside with a local-time stamp. A name should pass IsUsableFolderName
 * before SourceFolderPath joins it to the data folder.
 */
#include "server/store/source_folders.h"

#include <cstdio>

#include "platform/fs.h"
#include "platform/text.h"
#include "server/base/log.h"

namespace heraldon {

bool IsUsableFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

std::string SourceFolderPath(const std::string& dataFolder, const std::string& ansiName) {
    return dataFolder + platform::text::AnsiToUtf8(ansiName);
}

void MoveSourceFolderAside(const std::string& folder, const std::tm& t) {
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted before printing; tm_mon 0
    // prints as "01". The stamp is 16 characters, which fits the 32-byte buffer.
    std::snprintf(stamp, sizeof stamp, "_%04u%02u%02u_%02u%02u%02u",
                  static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                  static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
                  static_cast<unsigned>(t.tm_min), static_cast<unsigned>(t.tm_sec));
    std::string target = folder + stamp;
    if (platform::fs::Rename(folder, target)) {
        Log("Renamed folder %s to %s", folder.c_str(), target.c_str());
    } else {
        Log("Failed to rename folder %s to %s", folder.c_str(), target.c_str());
    }
}

bool CreateSourceFolders(const std::string& folder) {
    if (!platform::fs::EnsureFolder(folder)) return false;
    // The subfolders' results are ignored; only the folder itself decides the return value.
    platform::fs::EnsureFolder(folder + "/Historic");
    platform::fs::EnsureFolder(folder + "/Comment");
    return true;
}

}  // namespace heraldon
