// Starting and stopping the alarm threads: one thread per Alarm Source, then the
// listeners. Alarm objects exist only while these threads run.

#include "platform/clock.h"
#include "platform/thread.h"
#include "server/core/heraldon.h"
#include "server/core/server_links.h"
#include "server/base/log.h"
#include "server/store/historic_files.h"

namespace heraldon {

void CHeraldon::StartAlarmThreads() {
    if (AlarmThreadsStarted()) return;
    alarmThreadsRunning_.store(1);
    Log("Starting all alarm threads");
    userNames_.Load(alarmSources_[0]->folder + "UserNames.dat");

    std::vector<AlarmSource*> loading;
    for (auto& source : alarmSources_) {
        source->threadStarted.store(0);
        AlarmSource* s = source.get();
        if (StartThread("alarm source", [this, s] { SourceThread(*s); })) loading.push_back(s);
    }
    // Sources connect only after every alarm object file is loaded: the Alarm Source
    // listener is started last, once all source threads have reported.
    for (AlarmSource* s : loading) {
        while (s->threadStarted.load() == 0) platform::clock::SleepMs(50);
    }
    ServerLinks& links = *links_;
    links.clients.listener.Reset();
    StartThread("client listener", [&links] { ClientListenerThread(links); });
    links.feed.listener.Reset();
    StartThread("text feed listener", [&links] { RunTextFeedListener(links); });
    links.sources.listener.Reset();
    StartThread("Alarm Source listener", [&links] { SourceListenerThread(links); });
    alarmThreadsStarted_.store(1);
}

bool CHeraldon::StartThread(const char* what, std::function<void()> body) {
    alarmThreads_.emplace_back();
    if (StartCounted(alarmThreadCounter_, alarmThreads_.back(), what, std::move(body))) return true;
    alarmThreads_.pop_back();
    return false;
}

void CHeraldon::StopAlarmThreads() {
    if (!AlarmThreadsStarted()) return;
    Log("Closing all alarm threads");
    alarmThreadsStarted_.store(0);
    alarmThreadsRunning_.store(0);

    ServerLinks& links = *links_;
    links.clients.listener.Stop();
    links.feed.listener.Stop();
    links.sources.listener.Stop();
    {
        std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
        CloseClientConnections(links);
        CloseSourceConnections(links);
    }
    CloseTextFeedClients(links);
    // Connection threads need the alarm data lock to end, so it is not held while waiting.
    alarmThreadCounter_.WaitForZero();
    for (std::thread& thread : alarmThreads_) thread.join();
    alarmThreads_.clear();

    std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
    links.clients.connections.clear();
    for (auto& source : alarmSources_) {
        CloseHistoricFiles(*source);
        source->FreeObjects();
    }
    links.sources.connections.clear();
}

bool LoadAlarmObjectFile(AlarmSource& source) {
    if (source.Load()) {
        Log("AlarmSource '%s': Read %d alarm objects in use (%d unused)", source.name.c_str(),
            static_cast<int>(source.inUse.size()), static_cast<int>(source.removed.size()));
        source.Save(true, 0);
        return true;
    }
    // The source still runs, its objects in memory only; the periodic save keeps trying to
    // open the file, so nothing stays unsaved once the disk is back.
    Log("AlarmSource '%s': Failed to open or create alarm file in folder %s - we will exit!",
        source.name.c_str(), source.folder.c_str());
    return false;
}

void CHeraldon::SourceThread(AlarmSource& source) {
    {
        std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
        LoadAlarmObjectFile(source);
    }
    source.threadStarted.store(1);
    // From here on the thread saves, ages counters and expires disables: seconds of work
    // with a million objects, which in a flood would otherwise take a processor from the
    // threads that bring the events to the clients.
    platform::thread::LowerPriority();
    int steps = 0;
    while (AlarmThreadsRunning()) {
        platform::clock::SleepMs(100);
        if (++steps < 100) continue;
        steps = 0;
        std::unique_lock<FairRecursiveMutex> guard(alarmDataLock_);
        source.ReopenObjectFile();
        bool cleanedUp = CleanupEventStatistics(source);
        source.CheckDisableExpiry(guard);
        source.SaveInSteps(guard, 1, cleanedUp);
    }
}

}  // namespace heraldon
