// Wall-clock time against elapsed time.
//
// The server stores local wall-clock seconds. Across a daylight-saving change those are not
// a measure of elapsed time: in spring an hour of wall clock never happens, in autumn one
// happens twice and its events carry the same times in both passes. The report measures
// durations and places its 10-minute and hour periods on an elapsed timeline, so a spring
// day has 23 hours and an autumn day 25, and a period is neither invented nor lost.
//
// Elapsed seconds equal the wall clock before the first shift and move on without jumps;
// since every shift is a whole hour, a 10-minute or hour boundary of the one is a boundary
// of the other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/alarm-cli/report/report_input.h"

namespace alarmreport {

class Timeline {
public:
    explicit Timeline(std::vector<ClockShift> shifts);

    // A wall-clock time in an hour that came twice is read as its first pass unless
    // secondPass. A time in an hour that never came is the instant of the shift.
    int64_t Elapsed(int64_t wall, bool secondPass = false) const;

    // The wall-clock time of an elapsed instant; repeated tells whether it lies in the
    // second pass of an hour that came twice.
    int64_t Wall(int64_t elapsed, bool* repeated = nullptr) const;

    // The index of the shift whose repeated hour holds wall, or -1.
    int RepeatedHour(int64_t wall) const;

    const std::vector<ClockShift>& Shifts() const { return shifts_; }

private:
    // The last shift that begins at or before wall (by the earlier of its two times), or -1.
    int ShiftAtOrBefore(int64_t wall) const;

    std::vector<ClockShift> shifts_;
    std::vector<int64_t> offsetAfter_;  // wall minus elapsed after shift i
    std::vector<int64_t> elapsedAt_;    // the elapsed instant of shift i
};

// The shifts of the wall clock between two UTC instants, found from a function that turns
// UTC seconds into local wall-clock seconds (the server's rule: platform::clock).
std::vector<ClockShift> FindClockShifts(int64_t fromUtc, int64_t toUtc,
                                        const std::function<int64_t(int64_t)>& localOfUtc);

// Places events on the elapsed timeline, in milliseconds; fed every event in the order the
// server stored them. An event in a repeated hour is taken as the second pass once its
// source's stored order shows the clock gone back: some earlier event of the same source
// carries a wall time more than a minute later. (The stored time alone cannot tell the two
// passes apart; a source silent in the first pass has its events placed there.)
class EventPlacer {
public:
    explicit EventPlacer(const Timeline& timeline);
    int64_t Milliseconds(const Event& event);

private:
    const Timeline& timeline_;
    size_t shiftCount_;
    std::array<int64_t, 256> latest_;  // per source, the latest wall time stored so far
    std::vector<uint8_t> secondPass_;  // per source and shift
};

}  // namespace alarmreport
