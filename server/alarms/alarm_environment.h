// Everything the alarm logic needs from the rest of the server, as one interface that
// server/core implements (ServerAlarmEnvironment) and tests replace with a fake. The alarm
// logic reaches nothing else: no global, no socket, no listener.
//
// Every method is called with the alarm data lock held, except AlarmDataLock() itself and
// AlarmThreadsStarted().
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "server/base/fair_mutex.h"
#include "server/store/alarm_source.h"
#include "server/store/event_statistics.h"

namespace heraldon {

// The settings that change what an event does.
struct AlarmRules {
    StorageLimits storageLimits;
    int resetSmallComment = 0;  // ResetSmallCommentBehaviour: 0 never, 1 always, 2 from normal or acked
};

class AlarmEnvironment {
public:
    virtual ~AlarmEnvironment() = default;

    // --- What the alarm logic reads.
    // Alarm objects exist only while the alarm threads run; events before then are dropped.
    virtual bool AlarmThreadsStarted() const = 0;
    virtual FairRecursiveMutex& AlarmDataLock() = 0;
    // Index 0 is the system alarm source.
    virtual std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() = 0;
    virtual AlarmRules Rules() const = 0;

    // --- Where an event goes once the state machine has moved.
    // The object (in full and as a status) to every client whose filters match it.
    virtual void ObjectChanged(AlarmSource& source, AlarmObject& object) = 0;
    // One line to every text-feed reader.
    virtual void TextEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) = 0;
    // One record in the source's day file (the storage limits are already checked).
    virtual void HistoricEvent(AlarmSource& source, AlarmObject& object, int32_t eventType) = 0;
    // A command packet to the source's process; a disconnected source gets nothing.
    virtual void CommandToSource(AlarmSource& source, uint32_t packetType, std::string_view payload) = 0;
};

}  // namespace heraldon
