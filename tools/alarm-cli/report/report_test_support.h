// Hand-made event lists for the report's tests.
#pragma once

#include <ctime>
#include <string>

#include "tools/alarm-cli/report/report_input.h"

namespace alarmreport::testing {

// Local wall-clock seconds of a calendar time, as the server stores it.
inline int64_t Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

// Europe/Stockholm in 2026: summer time from 29 March 02:00 to 25 October 03:00.
inline ClockShift SpringForward() { return {Wall(2026, 3, 29, 2), Wall(2026, 3, 29, 3)}; }
inline ClockShift FallBack() { return {Wall(2026, 10, 25, 3), Wall(2026, 10, 25, 2)}; }

inline Event Active(int32_t handle, int64_t wall, int ms = 0) {
    return {wall, handle, static_cast<int16_t>(ms), kEventActive};
}
inline Event InActive(int32_t handle, int64_t wall, int ms = 0) {
    return {wall, handle, static_cast<int16_t>(ms), kEventInActive};
}
inline Event Acked(int32_t handle, int64_t wall) { return {wall, handle, 0, kEventAcked}; }

inline AlarmInfo Listed(const std::string& tag, int32_t category = 1, int32_t state = 0,
                        int64_t activeTime = 0, int64_t disabledTime = 0) {
    AlarmInfo a;
    a.tag = tag;
    a.category = category;
    a.state = state;
    a.activeTime = activeTime;
    a.disabledTime = disabledTime;
    return a;
}

}  // namespace alarmreport::testing
