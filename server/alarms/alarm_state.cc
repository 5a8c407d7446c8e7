/*
 * Applies one alarm event to an object. Every event stamps LastEventTime, and each known type also
 * sets its own time field to now with zero milliseconds before it moves the state. While the
 * object is disabled, InActive, Active and Acked act on StateBeforeDisable through the reference
 * working, so a later Enable restores what happened in the meantime. A forced state skips the
 * transitions but keeps the time stamps, and it is written to State last.
 */
#include "server/alarms/alarm_state.h"

namespace heraldon {

void UpdateState(AlarmObject& o, int32_t eventType, int32_t forcedState, int64_t now,
                 int resetSmallComment) {
    o.LastEventTime = now;
    o.LastEventMillisecond = 0;

    bool processEvent = eventType == kEventInActive || eventType == kEventActive ||
                        eventType == kEventAcked;
    bool hidden = o.State == kStateDisabled && processEvent;
    // For example, a disabled object whose StateBeforeDisable is InactiveUnacked gets an Active
    // event. Working then refers to StateBeforeDisable, which becomes ActiveUnacked while State
    // stays Disabled.
    int32_t& working = hidden ? o.StateBeforeDisable : o.State;
    bool forced = forcedState != kNoForcedState;

    switch (eventType) {
        case kEventInActive:
            o.InActiveTime = now;
            o.InActiveMillisecond = 0;
            if (!forced) {
                if (working == kStateActiveUnacked) {
                    working = kStateInactiveUnacked;
                } else if (working == kStateActiveAcked) {
                    working = kStateNormal;
                }
            }
            break;
        case kEventActive:
            o.InActiveTime = 0;
            o.InActiveMillisecond = 0;
            o.ActiveTime = now;
            o.ActiveMillisecond = 0;
            if (!forced) {
                // This is tested before working is overwritten below, so mode 2 sees the state the
                // object came from.
                if (resetSmallComment == 1 ||
                    (resetSmallComment == 2 &&
                     (working == kStateNormal || working == kStateActiveAcked))) {
                    SetText(o.SmallComment, "");
                }
                working = kStateActiveUnacked;
            }
            break;
        case kEventAcked:
            o.AckedTime = now;
            o.AckedMillisecond = 0;
            if (!forced) {
                if (working == kStateActiveUnacked) {
                    working = kStateActiveAcked;
                } else if (working == kStateInactiveUnacked) {
                    working = kStateNormal;
                }
            }
            break;
        case kEventDisable:
            o.DisabledTime = now;
            o.DisabledMillisecond = 0;
            // A second Disable must not save Disabled as the state to return to.
            if (o.State != kStateDisabled) o.StateBeforeDisable = o.State;
            if (!forced) o.State = kStateDisabled;
            break;
        case kEventEnable:
            o.DisabledExpireTime = 0;
            o.InActiveTime = now;
            o.InActiveMillisecond = 0;
            if (!forced) {
                o.State = o.StateBeforeDisable;
                if (o.State == kStateActiveUnacked || o.State == kStateActiveAcked) o.InActiveTime = 0;
            }
            break;
        default:
            break;
    }
    // Applied after the switch for any event type, including the ones the switch ignores.
    if (forced) o.State = forcedState;
}

}  // namespace heraldon
