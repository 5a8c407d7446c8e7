// What the server does with an alarm event: from an Alarm Source's packet or raised by the
// server itself on its system source. The road of one event reads straight down
// ApplySourceEvent: find or place the object, UpdateState, the fields the source sent,
// RecordEvent (feed, counters, history), then the clients. Everything reaches the rest of
// the server through the AlarmEnvironment passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/source_event.h"
#include "server/alarms/alarm_environment.h"
#include "server/store/alarm_source.h"

namespace heraldon {

// Feed, count and (within the storage limits) store an event that has just been applied.
// The caller holds the alarm data lock.
void RecordEvent(AlarmEnvironment& env, AlarmSource& source, AlarmObject& object, int32_t eventType,
                 int32_t previousState);

// An object or event packet (0x7210, or 0x7280 when isEventPacket) of a connected source,
// decoded. Takes the alarm data lock. Returns the object, or null when the packet was
// ignored.
AlarmObject* ApplySourceEvent(AlarmEnvironment& env, AlarmSource& source, const protocol::SourceEvent& event,
                              bool isEventPacket);

// An event on the system source's alarm with this tag (created on first use). Takes the
// alarm data lock. Null when the alarm threads are not running, the tag is empty, or
// category or area is negative.
AlarmObject* RaiseSystemAlarm(AlarmEnvironment& env, int32_t eventType, std::string_view tag, std::string_view name,
                              std::string_view description, int32_t category, int32_t area,
                              std::string_view user);

// Finds the object a source reports, by SCADAHandle (if not 0) and then by tag, in use
// first, then removed (moving it back into use); null when there is none.
AlarmObject* FindReportedObject(AlarmSource& source, uint32_t scadaHandle, std::string_view tag);

// Moves an object to the removed list as removed (State 4096) and tells the clients. The
// caller holds the alarm data lock.
void RemoveAlarmObject(AlarmEnvironment& env, AlarmSource& source, AlarmObject& object);

}  // namespace heraldon
