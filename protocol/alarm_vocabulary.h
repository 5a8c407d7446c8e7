// The words every part of Klaxora uses about an alarm: its states, the types of its events,
// the operator commands, and which time an event stamps. The numbers are wire and file
// values (client packets, source packets, day files), so they never change:
//
//   states       0 normal, 1 active unacknowledged, 2 active acknowledged,
//                3 inactive unacknowledged, 4 disabled, 4096 removed
//   event types  0 InActive, 1 Active, 2 Acked, 3 Disable, 4 Enable, 256 Comment
//   commands     the client packet types that carry them (0x4010 Ack ... 0x4042 Remove)
//   handle       (Alarm Source index << 24) | record number in the source's file (24 bits)
#pragma once

#include <cstdint>

#include "protocol/client_protocol.h"

namespace protocol {

// Alarm states.
constexpr int32_t kStateNormal = 0;
constexpr int32_t kStateActiveUnacked = 1;
constexpr int32_t kStateActiveAcked = 2;
constexpr int32_t kStateInactiveUnacked = 3;
constexpr int32_t kStateDisabled = 4;
constexpr int32_t kStateRemoved = 4096;

// Event types.
constexpr int32_t kEventNone = -1;  // a source sent no type: fields change, nothing is recorded
constexpr int32_t kEventInActive = 0;
constexpr int32_t kEventActive = 1;
constexpr int32_t kEventAcked = 2;
constexpr int32_t kEventDisable = 3;
constexpr int32_t kEventEnable = 4;
constexpr int32_t kEventComment = 256;

// The operator commands, by the client packet types that carry them.
constexpr int kCommandAck = PACKET_TYPE_ACK;
constexpr int kCommandDisable = PACKET_TYPE_DISABLE;
constexpr int kCommandEnable = PACKET_TYPE_ENABLE;
constexpr int kCommandInactivate = PACKET_TYPE_INACTIVATE;
constexpr int kCommandActivate = PACKET_TYPE_ACTIVATE;
constexpr int kCommandRemove = PACKET_TYPE_REMOVE;

// "InActive", "Active", "Acked", "Disable", "Enable", "Comment" or "Unknown".
const char* EventTypeName(int32_t eventType);

// The display states' names, which are also their style keys: "State_Normal",
// "State_ActiveUnAcked", "State_ActiveAcked", "State_InActiveUnAcked", "State_Disabled";
// null for any other state.
const char* StateName(int32_t state);

constexpr int32_t SourceIndexOfHandle(int32_t handle) {
    return static_cast<int32_t>(static_cast<uint32_t>(handle) >> 24);
}

// The time an event stamps on its alarm: InActive the InActive time, Active the Active
// time, Acked the Acked time, Disable the Disabled time, each with its millisecond where the
// record keeps one (the status block has none for Acked and Disabled). Enable, Comment and
// unknown types stamp no time of their own: known is false.
struct EventStamp {
    bool known = false;
    int64_t time = 0;
    int32_t millisecond = 0;
};

// Alarm is any record with the alarm's field names: the server's AlarmObject, a decoded
// status block.
template <class Alarm>
EventStamp EventTimeOf(const Alarm& a, int32_t eventType) {
    switch (eventType) {
        case kEventInActive: return {true, a.InActiveTime, a.InActiveMillisecond};
        case kEventActive: return {true, a.ActiveTime, a.ActiveMillisecond};
        case kEventAcked:
            if constexpr (requires { a.AckedMillisecond; }) {
                return {true, a.AckedTime, a.AckedMillisecond};
            } else {
                return {true, a.AckedTime, 0};
            }
        case kEventDisable:
            if constexpr (requires { a.DisabledMillisecond; }) {
                return {true, a.DisabledTime, a.DisabledMillisecond};
            } else {
                return {true, a.DisabledTime, 0};
            }
        default: return {};
    }
}

}  // namespace protocol
