/*
 * Keeps an alarm's state in step with its area node's per-state counters, guards the custom text
 * slots by index, and picks a source's icon.
 */
#include "client/core/alarm.h"

namespace alarmcore {

void cAlarm::SetState(int32_t NewState) {
    int32_t state = NewState;
    if (NewState == kStateRemoved) {
        m_IsDeleted = true;
        state = State_Normal;
    } else {
        m_IsDeleted = false;
        // Any other out-of-range value stops here, with the deleted mark cleared, leaving the
        // status and the counters as they were.
        if (!IsDisplayState(NewState)) return;
    }
    if (state == m_Status) return;
    if (m_ListViewItemLink != nullptr) {
        // A status of -1 was never counted, so only the new state is added.
        if (m_Status >= 0) m_ListViewItemLink->DecreaseAlarmState(m_Status);
        m_ListViewItemLink->IncreaseAlarmState(state);
    }
    m_Status = state;
}

bool cAlarm::SetCustom(int16_t Index, std::string NewValue) {
    if (Index < 0 || Index >= kCustomSlots) return false;
    custom_[static_cast<size_t>(Index)] = std::move(NewValue);
    return true;
}

const std::string& cAlarm::GetCustom(int16_t Index) const {
    static const std::string kNone;
    if (Index < 0 || Index >= kCustomSlots) return kNone;
    return custom_[static_cast<size_t>(Index)];
}

int16_t cAlarmSource::CalcIcon() const {
    if (m_UpAndRunning && m_Enabled) return m_Visible ? kIconRunningVisible : kIconRunningHidden;
    return kIconStopped;
}

std::string AlarmKey(int32_t handle) { return std::to_string(handle) + "K"; }

}  // namespace alarmcore
