// What the alarm performance report is computed from: the stored events of a period, as
// the server's history query returns them, and the live alarm list for names, categories
// and stale alarms. Plain records, no I/O: the report is a function of these alone, so it
// can be checked on hand-made event lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/alarm_vocabulary.h"

namespace alarmreport {

// The alarm vocabulary (event types, alarm states) is the wire's own.
using protocol::kEventAcked;
using protocol::kEventActive;
using protocol::kEventInActive;
using protocol::kStateActiveAcked;
using protocol::kStateActiveUnacked;
using protocol::kStateDisabled;
using protocol::kStateInactiveUnacked;

// One stored event. Times are local wall-clock seconds, as the server stores them.
struct Event {
    int64_t wallTime = 0;
    int32_t handle = 0;  // source index in the top 8 bits
    int16_t millisecond = 0;
    int16_t type = 0;
};

// The wall clock jumps from wallBefore to wallAfter at one instant: +3600 when daylight
// saving time begins, -3600 when it ends (the hour before wallBefore then comes twice).
struct ClockShift {
    int64_t wallBefore = 0;
    int64_t wallAfter = 0;
};

// What the live list says about one alarm.
struct AlarmInfo {
    std::string tag;  // UTF-8, fit for display
    int32_t category = 0;
    int32_t area = 0;
    int32_t state = 0;
    int64_t activeTime = 0;  // local wall-clock seconds; 0: never
    int64_t disabledTime = 0;
};

struct ReportInput {
    // The period [from, to) in local wall-clock seconds.
    int64_t fromWall = 0;
    int64_t toWall = 0;
    // The moment the live list was read, local wall-clock seconds.
    int64_t nowWall = 0;
    // Every shift of the wall clock between from and now, in time order.
    std::vector<ClockShift> shifts;
    // In the order the server sent them: each source's events in the order it stored them.
    std::vector<Event> events;
    // The live list by handle; alarms removed since have no entry.
    std::map<int32_t, AlarmInfo> alarms;
};

}  // namespace alarmreport
