/*
 * Deletes aged log files and historic files, at most once per calendar day. Run is called on every
 * supervisory pass, but it returns at once while the day of the month matches the one it last ran
 * on. Each file's age is the difference between two day numbers: today's from the clock, and the
 * file's from the date at the start of its name. Files whose names do not start with a date are
 * never touched.
 */
#include "server/core/housekeeping.h"

#include <cstdio>

#include "platform/fs.h"
#include "server/base/log.h"

namespace heraldon {

namespace {

// Lowers ASCII letters only, so lowerPart must already be lower case for a match; "Server.LOG"
// contains ".log".
bool ContainsNoCase(const std::string& name, const char* lowerPart) {
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower.find(lowerPart) != std::string::npos;
}

// Compares only the tail as long as the suffix, so ".log" matches "a.LOG" but not "a.log.bak".
bool EndsWithNoCase(const std::string& name, const char* lowerSuffix) {
    std::string suffix = lowerSuffix;
    if (name.size() < suffix.size()) return false;
    return ContainsNoCase(name.substr(name.size() - suffix.size()), lowerSuffix);
}

// Deletes every file of folder accepted by matches whose age reaches daysToKeep, logging
// each deletion with logFormat.
template <typename Matches>
void DeleteOldFiles(const std::string& folder, int today, int daysToKeep, Matches matches,
                    const char* logFormat) {
    // folder must end with a separator, because the path is built by plain concatenation.
    for (const std::string& name : platform::fs::ListFiles(folder)) {
        int day = 0;
        if (!matches(name) || !DayNumberOfFileName(name, day)) continue;
        // A file exactly daysToKeep days old is deleted: with daysToKeep 7, today 100 and file day
        // 93, the difference 7 is not below 7.
        if (today - day < daysToKeep) continue;
        std::string path = folder + name;
        // A failed removal is neither logged nor retried until the next day's run.
        if (platform::fs::RemoveFile(path)) Log(logFormat, path.c_str());
    }
}

}  // namespace

// Months count as 30 days and years as 365, so a difference is only approximate: 2024-03-05 minus
// 2024-02-28 gives (60+4)-(30+27)=7.
int DayNumber(int year, int month, int day) { return year * 365 + (month - 1) * 30 + day - 1; }

bool DayNumberOfFileName(const std::string& name, int& dayNumber) {
    unsigned year = 0, month = 0, day = 0;
    // The date must lead the name, as in "2024-03-05_server.log"; any other start yields fewer
    // than three fields and the file is skipped.
    if (std::sscanf(name.c_str(), "%4u-%2u-%2u", &year, &month, &day) != 3) return false;
    dayNumber = DayNumber(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    return true;
}

void Housekeeping::Run(const std::tm& now, const HousekeepingSettings& settings,
                       const std::string& logFolder,
                       const std::vector<std::string>& historicFolders) {
    // A negative log setting turns off all deletion, including historic files.
    if (settings.daysToKeepLogFiles < 0) return;
    // Comparing only the day of the month lets the clean-up run again as soon as the date changes.
    if (now.tm_mday == lastDayOfMonth_) return;
    int today = DayNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);

    if (settings.daysToKeepLogFiles > 0) {
        DeleteOldFiles(
            logFolder, today, settings.daysToKeepLogFiles,
            [](const std::string& name) { return EndsWithNoCase(name, ".log"); },
            "Deleted log file %s");
    }
    if (settings.daysToKeepHistoricFiles > 0) {
        for (const std::string& folder : historicFolders) {
            DeleteOldFiles(
                folder, today, settings.daysToKeepHistoricFiles,
                [](const std::string& name) { return ContainsNoCase(name, ".a"); },
                "Deleted historic file %s");
        }
    }
    // Recorded only after both passes, so a run that returned early does not mark the day as done.
    lastDayOfMonth_ = now.tm_mday;
}

}  // namespace heraldon
