// The alarm state machine: what one event does to an alarm object's state and times.
#pragma once

#include <cstdint>

#include "protocol/alarm_vocabulary.h"
#include "server/store/alarm_object.h"

namespace heraldon {

// Event types.
using protocol::kEventNone;
using protocol::kEventInActive;
using protocol::kEventActive;
using protocol::kEventAcked;
using protocol::kEventDisable;
using protocol::kEventEnable;
using protocol::kEventComment;

constexpr int32_t kNoForcedState = -1;

using protocol::EventTypeName;

// Applies one event at local time now. While an object is disabled, the events of the
// alarm process (InActive, Active, Acked) move its hidden state (StateBeforeDisable) and
// leave it disabled. A forced state (not kNoForcedState) overrides the resulting State.
// resetSmallComment: when an Active event empties SmallComment; 0 never, 1 always, 2 only
// from the normal or acknowledged-active state.
void UpdateState(AlarmObject& object, int32_t eventType, int32_t forcedState, int64_t now,
                 int resetSmallComment);

}  // namespace heraldon
