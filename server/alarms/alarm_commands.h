// Operator commands on one alarm: passed to the owning Alarm Source, which answers with the
// resulting event; on the system source, which has no process behind it, carried out here.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/alarm_vocabulary.h"
#include "server/alarms/alarm_environment.h"

namespace heraldon {

// The commands, by their client packet types.
using protocol::kCommandAck;
using protocol::kCommandDisable;
using protocol::kCommandEnable;
using protocol::kCommandInactivate;
using protocol::kCommandActivate;
using protocol::kCommandRemove;

// Returns 1 when the command was carried out (sent to the source, or applied to a system
// alarm), else 0. durationSeconds is the length of a disable; 0 disables for good.
int ExecuteCommand(AlarmEnvironment& env, int command, uint32_t handle, std::string_view user, std::string_view comment,
                   int64_t durationSeconds, std::string_view clientAddress);

// The enable the server sends by itself when a time-limited disable runs out.
void SendAutoEnable(AlarmEnvironment& env, AlarmSource& source, AlarmObject& object);

}  // namespace heraldon
