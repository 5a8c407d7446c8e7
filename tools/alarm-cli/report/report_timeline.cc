/*
 * Maps local wall-clock seconds onto an elapsed timeline and back, using the daylight-saving
 * shifts that FindClockShifts finds. Timeline sorts the shifts and, for each one, stores its
 * elapsed instant and the running wall-minus-elapsed offset after it. Elapsed and RepeatedHour
 * find a wall time's shift by binary search, and Wall does the same over the elapsed instants.
 * EventPlacer is fed events in stored order and keeps each source's latest wall time, so it can
 * choose the pass of a repeated hour before it calls Elapsed.
 */
#include "tools/alarm-cli/report/report_timeline.h"

#include <algorithm>
#include <limits>

namespace alarmreport {

namespace {

// Both kinds of shift are ordered by the start of the affected hour: for Stockholm that is 02:00,
// which is wallBefore in spring and wallAfter in autumn.
int64_t EarlierEnd(const ClockShift& s) { return std::min(s.wallBefore, s.wallAfter); }
bool FallsBack(const ClockShift& s) { return s.wallAfter < s.wallBefore; }

// Events stored out of order by this much are still taken as the same pass.
constexpr int64_t kReorderToleranceSeconds = 60;

}  // namespace

Timeline::Timeline(std::vector<ClockShift> shifts) : shifts_(std::move(shifts)) {
    std::sort(shifts_.begin(), shifts_.end(), [](const ClockShift& a, const ClockShift& b) {
        return EarlierEnd(a) < EarlierEnd(b);
    });
    // With one spring shift 02:00→03:00, offsetAfter_ is +3600, so wall 03:30 maps to elapsed
    // 02:30. With one autumn shift 03:00→02:00, elapsedAt_ is 03:00 and offsetAfter_ is -3600, so
    // wall 04:00 maps to elapsed 05:00.
    int64_t offset = 0;
    for (const ClockShift& s : shifts_) {
        elapsedAt_.push_back(s.wallBefore - offset);
        offset += s.wallAfter - s.wallBefore;
        offsetAfter_.push_back(offset);
    }
}

int Timeline::ShiftAtOrBefore(int64_t wall) const {
    auto it = std::upper_bound(shifts_.begin(), shifts_.end(), wall,
                               [](int64_t w, const ClockShift& s) { return w < EarlierEnd(s); });
    return static_cast<int>(it - shifts_.begin()) - 1;
}

int64_t Timeline::Elapsed(int64_t wall, bool secondPass) const {
    int i = ShiftAtOrBefore(wall);
    if (i < 0) return wall;
    const ClockShift& s = shifts_[i];
    int64_t offsetBefore = i == 0 ? 0 : offsetAfter_[i - 1];
    if (!FallsBack(s)) {
        // A wall time in the spring gap [wallBefore, wallAfter) collapses onto the shift's
        // instant, so 02:30 and 03:00 give the same elapsed time.
        return wall >= s.wallAfter ? wall - offsetAfter_[i] : elapsedAt_[i];
    }
    // The first pass keeps the offset from before the shift, so 02:30 stays 02:30. The second pass
    // uses the offset after it, which gives 03:30, an hour later.
    if (wall >= s.wallBefore || secondPass) return wall - offsetAfter_[i];
    return wall - offsetBefore;
}

int64_t Timeline::Wall(int64_t elapsed, bool* repeated) const {
    auto it = std::upper_bound(elapsedAt_.begin(), elapsedAt_.end(), elapsed);
    int i = static_cast<int>(it - elapsedAt_.begin()) - 1;
    if (repeated != nullptr) *repeated = false;
    if (i < 0) return elapsed;
    const ClockShift& s = shifts_[i];
    if (repeated != nullptr && FallsBack(s)) {
        *repeated = elapsed < elapsedAt_[i] + (s.wallBefore - s.wallAfter);
    }
    return elapsed + offsetAfter_[i];
}

int Timeline::RepeatedHour(int64_t wall) const {
    int i = ShiftAtOrBefore(wall);
    // Only an autumn shift has a repeated hour, [wallAfter, wallBefore). The spring gap and times
    // at or past wallBefore give -1.
    if (i < 0 || !FallsBack(shifts_[i]) || wall >= shifts_[i].wallBefore) return -1;
    return i;
}

std::vector<ClockShift> FindClockShifts(int64_t fromUtc, int64_t toUtc,
                                        const std::function<int64_t(int64_t)>& localOfUtc) {
    std::vector<ClockShift> out;
    auto offset = [&](int64_t utc) { return localOfUtc(utc) - utc; };
    // Shifts are months apart; an hour's step cannot step over two of them.
    constexpr int64_t kStep = 3600;
    int64_t at = fromUtc;
    int64_t atOffset = offset(at);
    while (at < toUtc) {
        int64_t next = std::min(at + kStep, toUtc);
        int64_t nextOffset = offset(next);
        if (nextOffset != atOffset) {
            int64_t lo = at, hi = next;
            // The loop keeps offset(lo) at the old value and offset(hi) at a different one, so it
            // ends with hi as the first UTC second of the new offset.
            while (hi - lo > 1) {
                int64_t mid = lo + (hi - lo) / 2;
                (offset(mid) == atOffset ? lo : hi) = mid;
            }
            // For Stockholm's spring change, hi is 01:00 UTC and the offset goes from 3600 to
            // 7200, which gives wallBefore 02:00 and wallAfter 03:00.
            out.push_back({hi + atOffset, hi + nextOffset});
        }
        at = next;
        atOffset = nextOffset;
    }
    return out;
}

EventPlacer::EventPlacer(const Timeline& timeline)
    : timeline_(timeline), shiftCount_(timeline.Shifts().size()), secondPass_(256 * shiftCount_, 0) {
    // Starting at the minimum means a source's first event can never look as if the clock went
    // back.
    latest_.fill(std::numeric_limits<int64_t>::min());
}

int64_t EventPlacer::Milliseconds(const Event& e) {
    const int64_t wall = e.wallTime;
    bool second = false;
    if (shiftCount_ != 0) {
        size_t source = static_cast<uint32_t>(e.handle) >> 24;
        int repeated = timeline_.RepeatedHour(wall);
        if (repeated >= 0) {
            uint8_t& flag = secondPass_[source * shiftCount_ + static_cast<size_t>(repeated)];
            // Once set, the flag stays set. For example, a source stored at 02:50 and then at
            // 02:05 turns to its second pass, while 02:20 followed by 02:19:30 stays within the 60
            // s tolerance.
            if (flag == 0 && latest_[source] > wall + kReorderToleranceSeconds) flag = 1;
            second = flag != 0;
        }
        latest_[source] = std::max(latest_[source], wall);
    }
    // The stored millisecond is held to 0..999 so it can never spill into a neighbouring second.
    int64_t ms = std::clamp<int64_t>(e.millisecond, 0, 999);
    return timeline_.Elapsed(wall, second) * 1000 + ms;
}

}  // namespace alarmreport
