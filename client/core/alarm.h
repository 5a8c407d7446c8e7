// The control's copy of one alarm (`cAlarm`), one Alarm Source (`cAlarmSource`) and one
// area tree node's counters (`cTreeViewLink`), as the server reports them.
//
// Texts are the system's 8-bit text (Windows-1252), byte for byte as the server sent them;
// the user interface decodes them where it shows them. Times are kept both as the text the
// operator reads and as the number they came as (for sorting).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/alarm_vocabulary.h"

namespace alarmcore {

// The display states, numbered as the server's states; the server's removed state is
// shown as normal and deleted.
enum DisplayState : int32_t {
    State_Normal = protocol::kStateNormal,
    State_ActiveUnAcked = protocol::kStateActiveUnacked,
    State_ActiveAcked = protocol::kStateActiveAcked,
    State_InActiveUnAcked = protocol::kStateInactiveUnacked,
    State_Disabled = protocol::kStateDisabled,
};
constexpr int32_t kDisplayStateCount = 5;
using protocol::kStateRemoved;
using protocol::SourceIndexOfHandle;

inline bool IsDisplayState(int32_t state) { return state >= 0 && state < kDisplayStateCount; }

// The counters of one area tree node: how many of its alarms are in each display state.
// The area tree owns the links; an alarm points to the one that counts it.
class cTreeViewLink {
public:
    explicit cTreeViewLink(std::string keyList = {}) : m_KeyList(std::move(keyList)) {}

    // The comma list of tag beginnings of the node (its key without the first two
    // characters).
    std::string m_KeyList;

    void ClearAllStateCounters() { counters_.fill(0); }
    void IncreaseAlarmState(int32_t state) {
        if (IsDisplayState(state)) ++counters_[static_cast<size_t>(state)];
    }
    void DecreaseAlarmState(int32_t state) {
        if (IsDisplayState(state)) --counters_[static_cast<size_t>(state)];
    }
    int32_t Count(int32_t state) const {
        return IsDisplayState(state) ? counters_[static_cast<size_t>(state)] : 0;
    }

private:
    std::array<int32_t, kDisplayStateCount> counters_{};
};

class cAlarm {
public:
    int32_t m_Version = 0;
    std::string m_Tag;  // with the source's tag prefix
    std::string m_Name;
    std::string m_Description;
    std::string m_SmallComment;
    std::string m_Help;  // page name of the go-to-page command
    int32_t m_AreaRaw = 0;
    int32_t m_Privilege = 0;
    int32_t m_CategoryRaw = 0;
    std::string m_SumState;
    int32_t m_SCADAHandle = 0;
    int32_t m_Handle = 0;
    std::string m_ActiveTime;
    std::string m_InActiveTime;
    std::string m_AckedTime;
    std::string m_DisabledTime;
    std::string m_DisabledExpireTime;  // in this machine's local time
    std::string m_LastAckedBy;
    std::string m_LastDisabledBy;
    int32_t m_RepeatedSinceLastAck = 0;
    int32_t m_Status = -1;  // -1 until the first state is set
    bool m_PassedByMouse = false;
    bool m_IsFlashing = false;
    cTreeViewLink* m_ListViewItemLink = nullptr;  // not owned; none when no node matches
    std::string m_CategoryAsText;
    std::string m_AreaAsText;
    int32_t m_ActiveMillisecond = 0;
    int32_t m_InActiveMillisecond = 0;
    int32_t m_RecordIndex = -1;  // the row of the alarm list; -1 until a row exists
    int32_t m_Paging = 0;
    std::string m_PagingGrp;
    bool m_IsDeleted = false;
    int32_t m_AlarmSourceIndex = 0;
    std::string m_LastEventTime;

    // The times as the server sent them (low 32 bits of seconds), for sorting by time.
    struct RawTimes {
        int32_t active = 0, inActive = 0, acked = 0, disabled = 0, disabledExpire = 0;
        int32_t lastEvent = 0, lastEventMillisecond = 0;
    } m_RawTimes;

    // m_Status when it is a display state, else 0.
    int16_t GetState() const { return IsDisplayState(m_Status) ? static_cast<int16_t>(m_Status) : 0; }
    // 4096 marks the alarm deleted and makes it normal; any other value outside 0 to 4
    // only clears the deleted mark. The tree link counts the change.
    void SetState(int32_t NewState);

    static constexpr int kCustomSlots = 9;  // the server fills 0 to 7 (Custom1 to Custom8)
    // Index outside 0 to 8: SetCustom does nothing and returns false, GetCustom gives "".
    bool SetCustom(int16_t Index, std::string NewValue);
    const std::string& GetCustom(int16_t Index) const;

private:
    std::array<std::string, kCustomSlots> custom_;
};

class cAlarmSource {
public:
    std::string m_Name;
    std::string m_Description;
    int32_t m_HandlePrefix = 0;  // the source's index << 24
    bool m_Enabled = false;
    bool m_UpAndRunning = false;
    bool m_Visible = true;
    bool m_IsIncludedInAlarmSourceFilter = false;
    // Stands in for a welcome entry whose index no handle can carry (outside 0 to 127): it
    // keeps the places of the sources after it and is never included, asked for or counted.
    bool m_Placeholder = false;

    // Icon numbers of the control's image set.
    static constexpr int16_t kIconRunningVisible = 302;
    static constexpr int16_t kIconRunningHidden = 301;
    static constexpr int16_t kIconStopped = 123;
    int16_t CalcIcon() const;
};

// The handle of an alarm as the key of the alarm collection: "16777217K".
std::string AlarmKey(int32_t handle);

}  // namespace alarmcore
