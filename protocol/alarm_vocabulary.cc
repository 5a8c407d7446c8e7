/*
 * Turns event type and state numbers into fixed text names with plain switches. The returned
 * strings are literals, so they last for the whole program and need no freeing.
 */
#include "protocol/alarm_vocabulary.h"

namespace protocol {

const char* EventTypeName(int32_t eventType) {
    switch (eventType) {
        case kEventInActive: return "InActive";
        case kEventActive: return "Active";
        case kEventAcked: return "Acked";
        case kEventDisable: return "Disable";
        case kEventEnable: return "Enable";
        case kEventComment: return "Comment";
        default: return "Unknown";
    }
}

const char* StateName(int32_t state) {
    switch (state) {
        case kStateNormal: return "State_Normal";
        case kStateActiveUnacked: return "State_ActiveUnAcked";
        case kStateActiveAcked: return "State_ActiveAcked";
        case kStateInactiveUnacked: return "State_InActiveUnAcked";
        case kStateDisabled: return "State_Disabled";
        // Removed (4096) and any unknown state give null rather than a name.
        default: return nullptr;
    }
}

}  // namespace protocol
