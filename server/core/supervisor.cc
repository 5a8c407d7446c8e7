// The supervisory loop, which drives every timer of the server in 100 ms passes, and the
// orderly shutdown that follows it.

#include <algorithm>
#include <optional>

#include "platform/clock.h"
#include "platform/console.h"
#include "server/core/heraldon.h"
#include "server/core/server_links.h"
#include "server/base/log.h"

namespace heraldon {

// Runs until the running flag is cleared. Keys are polled only in console mode, and every pass is
// followed by a 100 ms sleep.
void CHeraldon::SupervisoryLoop() {
    std::optional<platform::console::ConsoleKeys> keys;
    if (ConsoleMode()) keys.emplace();

    while (IsRunning()) {
        // A stop signal ends the loop exactly like Esc or a service stop.
        if (platform::console::StopRequested()) SetRunning(false);
        if (keys) {
            int key = keys->PollKey();
            if (key != platform::console::kNoKey) HandleKey(key);
        }
        SupervisoryPass();
        platform::clock::SleepMs(100);
    }
}

void CHeraldon::SupervisoryPass() {
    ServerLinks& links = *links_;
    {
        std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
        // Each timer function is told that 100 ms have passed, the length of one pass.
        ClientConnectionTimers(links, 100);
        if (config_.objectStatusUpdateInterval > 0) {
            // With an interval of 1000, subscriptions are recalculated every tenth pass, and the
            // countdown is then reset.
            subscriptionCountdown_ -= 100;
            if (subscriptionCountdown_ < 1) {
                RecalculateSubscriptions(links);
                subscriptionCountdown_ = config_.objectStatusUpdateInterval;
            }
        }
    }
    // The text feed timers run outside the alarm data lock, which is taken again for the source
    // timers.
    TextFeedTimers(links, 100);
    {
        std::lock_guard<FairRecursiveMutex> guard(alarmDataLock_);
        SourceConnectionTimers(links, 100);
    }
    links.pair.Tick(100);
    // The alarm threads are started or stopped on every pass, following the active and running
    // flags.
    if (IsActive() && IsRunning()) {
        StartAlarmThreads();
    } else {
        StopAlarmThreads();
    }
    HousekeepingSettings settings{config_.daysToKeepLogFiles, config_.daysToKeepHistoricFiles};
    // Called on every pass; Housekeeping itself limits the work to once per day.
    housekeeping_.Run(platform::clock::LocalCalendarNow(), settings, dataPath_ + "LogFiles/",
                      historicFolders_);
    TheLog().Flush();
}

void CHeraldon::HandleKey(int key) {
    switch (key) {
        case platform::console::kEsc:
            platform::console::Print("\n\nHeraldon is closing due to user exit, please wait...\n");
            SetRunning(false);
            break;
        case 'A':
        case 'a':
            SetActive(true);
            break;
        case 'I':
        case 'i':
            SetActive(false);
            break;
        default:
            break;
    }
}

// Redundancy threads must reach zero before the alarm threads are stopped; the log is flushed last
// so the shutdown line is written.
void CHeraldon::Shutdown() {
    SetRunning(false);
    SetActive(false);
    links_->pair.Stop();
    redundancyThreadCounter_.WaitForZero();
    StopAlarmThreads();
    Log("Heraldon was shut down");
    TheLog().Flush();
}

}  // namespace heraldon
