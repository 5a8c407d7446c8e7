// Start-up of the server, in the order operators know from the log.

#include <unistd.h>

#include <random>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/socket.h"
#include "platform/text.h"
#include "server/core/data_folder.h"
#include "server/core/heraldon.h"
#include "server/core/server_links.h"
#include "server/base/log.h"
#include "server/store/alarm_sources_ini.h"
#include "server/store/historic_files.h"
#include "server/store/source_folders.h"

namespace heraldon {

namespace {

std::string VersionTextOf(const char* version) {
    std::string text;
    for (const char* p = version; *p != '\0'; ++p) {
        if (*p == ' ') continue;
        text += *p == ',' ? '.' : *p;
    }
    return text.empty() ? "(can't get version info)" : text.substr(0, 31);
}

// The name must be longer than the suffix, so a file called only ".org" is ignored.
bool EndsWithOrgNoCase(const std::string& name) {
    return name.size() > 4 && platform::text::EqualsNoCase(name.substr(name.size() - 4), ".org");
}

}  // namespace

// Returns Failed when the data folder, the listen address or the system source cannot be set up.
// It returns Finished after a reset of type 1 or a repair run, and Run otherwise.
CHeraldon::StartOutcome CHeraldon::StartUp() {
    // A client or source that vanishes mid-send must be an error return, not a signal.
    platform::net::IgnoreSigpipe();
    platform::clock::InitTimeZone();

    // programFolder_ must end with a separator.
    iniPath_ = programFolder_ + "Heraldon.ini";
    // The log is configured inside this step, so it must come before the first Log call below.
    if (!PrepareDataFolder()) return StartOutcome::Failed;
    commonFilterPath_ = dataPath_ + "CommonFilters.ini";

    versionText_ = VersionTextOf(KLAXORA_VERSION);
    Log("------------------------------------------------------------------");
    Log("Heraldon is starting (version %s)", versionText_.c_str());
    if (!dataFallback_.empty()) {
        Log("Can't create the data folder %s, using %s instead", dataFallback_.c_str(),
            dataPath_.c_str());
    }

    CopyTemplates();
    ReadGeneralConfig(iniPath_, config_);
    // Two servers of a pair on one machine share the ports, each on an address of its own.
    // A restriction that cannot be applied must not silently open every address.
    if (!config_.listenAddress.empty()) {
        uint32_t address = 0;
        if (!platform::net::ParseDottedAddress(config_.listenAddress, address)) {
            Log("ListenAddress '%s' is not an IPv4 address - exiting application", config_.listenAddress.c_str());
            return StartOutcome::Failed;
        }
        platform::net::SetListenAddress(address);
        Log("Listening on %s only", config_.listenAddress.c_str());
    }

    std::tm now = platform::clock::LocalCalendarNow();
    // The system source is appended to alarmSources_ before the sources from AlarmSources.ini are
    // loaded.
    if (!CreateSystemAlarmSource()) return StartOutcome::Failed;
    // Reset values 1 and 2 both move the source folders aside; only 1 makes the server exit
    // afterwards.
    LoadAlarmSources(programFolder_ + "AlarmSources.ini", dataPath_,
                     config_.resetAllAlarmSourceFolders == 1 ||
                         config_.resetAllAlarmSourceFolders == 2,
                     now, alarmSources_);
    // Collected once here and used by the clean-up on every pass, the system source's folder
    // included.
    for (const auto& source : alarmSources_) historicFolders_.push_back(source->HistoricFolder());

    links_->redundancyConfig = ReadRedundancyConfig(iniPath_);

    // The partner tells itself from us by this value; two hosts started in the same second
    // with the same process id must still differ, hence the system's random source.
    std::random_device random;
    // The random value fills the upper bits and the process id is mixed into the lower ones.
    instanceId_ = (static_cast<uint32_t>(random()) << 16) ^ static_cast<uint32_t>(::getpid());

    if (config_.resetAllAlarmSourceFolders != 0) {
        // Cleared before any exit, so the next start does not reset the folders again.
        platform::ini::WriteString(iniPath_, "General", "ResetAllAlarmSourceFolders", "0");
        if (config_.resetAllAlarmSourceFolders == 1) {
            Log("Heraldon is exiting due to ResetAllAlarmSourceFolders setting");
            return StartOutcome::Finished;
        }
    }
    // Repair runs after loading and before any link starts, and ends the process.
    if (config_.repairHistoricEvents != 0) {
        RunRepairMode();
        return StartOutcome::Finished;
    }

    // The running flag was set by the process entry before Run; a stop request that came
    // during start-up (a service stop) has cleared it again and must stay in force.
    if (links_->redundancyConfig.serverType != 0) links_->pair.Start();
    // The role is evaluated even when no pair is configured, and it decides whether the alarm
    // threads start now.
    links_->pair.EvaluateRole();
    if (IsActive()) StartAlarmThreads();

    // A configured port only produces a log line; nothing listens on it.
    if (config_.webServerPort >= 1 && config_.webServerPort <= 65535) {
        Log("Webserver is disabled in this version of Heraldon");
    }
    platform::clock::SleepMs(200);
    if (ConsoleMode()) {
        platform::console::Print("\nNorvane Heraldon (Klaxora) Server is running\n\n");
        platform::console::Print("Press ESC key to exit\n\n");
    }
    return StartOutcome::Run;
}

bool CHeraldon::PrepareDataFolder() {
    std::string dataPathKey = platform::text::AnsiToUtf8(
        platform::ini::ReadString(iniPath_, "General", "DataPath", ""));
    // choice.fallback names the folder that could not be created, for the message logged once the
    // log is set up.
    DataFolderChoice choice =
        ResolveDataFolder(dataPathKey, programFolder_, platform::fs::MachineDataFolder(),
                          platform::fs::UserDataFolder());
    if (choice.folder.empty()) {
        platform::console::Print("Heraldon can't create a data folder (set DataPath in " +
                                 iniPath_ + ")\n");
        return false;
    }
    dataPath_ = choice.folder;
    dataFallback_ = choice.fallback;
    platform::fs::EnsureFolder(dataPath_ + "LogFiles");
    // Only the day-keeping settings are read this early, because the log needs its retention
    // before the full config is read.
    ReadDaysToKeep(iniPath_, config_);
    TheLog().Configure(dataPath_ + "LogFiles/", config_.daysToKeepLogFiles, ConsoleMode());
    return true;
}

void CHeraldon::CopyTemplates() {
    std::string templates = programFolder_ + "Templates/";
    for (const std::string& name : platform::fs::ListFiles(templates)) {
        if (!EndsWithOrgNoCase(name)) continue;
        std::string from = templates + name;
        // "Filters.org" is copied to dataPath_ + "Filters.ini"; CopyIfMissing leaves an existing
        // file untouched.
        std::string to = dataPath_ + name.substr(0, name.size() - 4) + ".ini";
        if (platform::fs::CopyIfMissing(from, to)) {
            Log("Initially copied and renamed '%s' to project folder", from.c_str());
        }
    }
}

bool CHeraldon::CreateSystemAlarmSource() {
    AlarmSourceSettings s;
    s.name = config_.systemAlarmSourceName;
    s.description = config_.systemAlarmSourceDescription;
    s.tagPrefix = config_.systemAlarmSourceTagPrefix;
    s.failedCategory = config_.systemAlarmSourceAlarmDefaultCategory;
    s.failedArea = config_.systemAlarmSourceAlarmDefaultArea;

    std::string folder = SourceFolderPath(dataPath_, s.name);
    // An unusable name is never moved aside; it fails below with the same message as a folder that
    // cannot be created.
    bool usable = IsUsableFolderName(s.name);
    if (usable && (config_.resetAllAlarmSourceFolders == 1 ||
                   config_.resetAllAlarmSourceFolders == 2)) {
        MoveSourceFolderAside(folder, platform::clock::LocalCalendarNow());
    }
    if (!usable || !CreateSourceFolders(folder)) {
        Log("System Alarm Source '%s' has an invalid name (directory could not be created) - "
            "exiting application",
            s.name.c_str());
        return false;
    }
    auto system = std::make_unique<AlarmSource>(s, 0, folder + "/");
    system->running = 1;  // it has no process behind it, so it never disconnects
    alarmSources_.push_back(std::move(system));
    Log("System Alarm Source '%s' was added", s.name.c_str());
    return true;
}

// The setting is cleared before scanning, so the next start runs normally even if the repair stops
// midway.
void CHeraldon::RunRepairMode() {
    Log("Heraldon will scan and reindex all historic event files");
    platform::ini::WriteString(iniPath_, "General", "RepairHistoricEvents", "0");
    std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
    for (auto& source : alarmSources_) {
        // A source whose object file does not load is skipped; each source's objects are freed
        // before the next source is loaded.
        if (!LoadAlarmObjectFile(*source)) continue;
        RepairHistoricFiles(*source, config_.repairHistoricEvents);
        source->FreeObjects();
    }
    Log("Heraldon scanned and reindexed all historic event files, we will now exit");
}

}  // namespace heraldon
