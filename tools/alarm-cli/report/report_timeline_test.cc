/*
 * Checks Timeline with no shifts and with the 2026 Stockholm spring and autumn shifts built by
 * hand. It also checks that FindClockShifts recovers exactly those two shifts from the zone rules
 * of the platform clock. Finally, it checks that EventPlacer assigns repeated-hour events to their
 * passes by each source's stored order.
 */
#include "tools/alarm-cli/report/report_timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "tools/alarm-cli/report/report_test_support.h"

namespace alarmreport {
namespace {

using namespace alarmreport::testing;

TEST(Timeline, WithoutShiftsElapsedIsTheWallClock) {
    Timeline t({});
    EXPECT_EQ(t.Elapsed(Wall(2026, 1, 1, 12)), Wall(2026, 1, 1, 12));
    // Without shifts, Wall is also the identity and no hour repeats.
    EXPECT_EQ(t.Wall(Wall(2026, 1, 1, 12)), Wall(2026, 1, 1, 12));
    EXPECT_EQ(t.RepeatedHour(Wall(2026, 1, 1, 12)), -1);
}

TEST(Timeline, TheSpringDayHas23HoursAndTheHourThatNeverCameIsNoTime) {
    Timeline t({SpringForward()});
    EXPECT_EQ(t.Elapsed(Wall(2026, 3, 30)) - t.Elapsed(Wall(2026, 3, 29)), 23 * 3600);
    // 01:59:59 and 03:00 are only one elapsed second apart.
    EXPECT_EQ(t.Elapsed(Wall(2026, 3, 29, 3)) - t.Elapsed(Wall(2026, 3, 29, 1, 59, 59)), 1);
    EXPECT_EQ(t.Elapsed(Wall(2026, 3, 29, 2, 30)), t.Elapsed(Wall(2026, 3, 29, 3)));
    // Round trip after the shift.
    EXPECT_EQ(t.Wall(t.Elapsed(Wall(2026, 3, 29, 3, 30))), Wall(2026, 3, 29, 3, 30));
    EXPECT_EQ(t.RepeatedHour(Wall(2026, 3, 29, 2, 30)), -1);
}

TEST(Timeline, TheAutumnDayHas25HoursAndItsRepeatedHourTwoPasses) {
    Timeline t({FallBack()});
    const int64_t half = Wall(2026, 10, 25, 2, 30);
    EXPECT_EQ(t.Elapsed(Wall(2026, 10, 26)) - t.Elapsed(Wall(2026, 10, 25)), 25 * 3600);
    EXPECT_EQ(t.RepeatedHour(half), 0);
    EXPECT_EQ(t.RepeatedHour(Wall(2026, 10, 25, 3)), -1);
    EXPECT_EQ(t.RepeatedHour(Wall(2026, 10, 25, 1, 59)), -1);
    EXPECT_EQ(t.Elapsed(half, true) - t.Elapsed(half, false), 3600);
    bool repeated = true;
    // Both passes map back to the same wall time, and only the repeated flag tells them apart.
    EXPECT_EQ(t.Wall(t.Elapsed(half, false), &repeated), half);
    EXPECT_FALSE(repeated);
    EXPECT_EQ(t.Wall(t.Elapsed(half, true), &repeated), half);
    EXPECT_TRUE(repeated);
    EXPECT_EQ(t.Wall(t.Elapsed(Wall(2026, 10, 25, 4)), &repeated), Wall(2026, 10, 25, 4));
    EXPECT_FALSE(repeated);
}

TEST(Timeline, ShiftsAreFoundFromTheZoneTheServerUses) {
    // TZ is saved first and restored before the assertions, so a failing ASSERT_EQ cannot leave
    // the process in the other zone.
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Stockholm", 1);
    platform::clock::InitTimeZone();
    // 2026-01-01 00:00 UTC to 2027-01-01 00:00 UTC.
    std::vector<ClockShift> shifts =
        FindClockShifts(Wall(2026, 1, 1), Wall(2027, 1, 1), platform::clock::LocalTimestamp);
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    platform::clock::InitTimeZone();
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0].wallBefore, SpringForward().wallBefore);
    EXPECT_EQ(shifts[0].wallAfter, SpringForward().wallAfter);
    EXPECT_EQ(shifts[1].wallBefore, FallBack().wallBefore);
    EXPECT_EQ(shifts[1].wallAfter, FallBack().wallAfter);
}

TEST(EventPlacer, TheRepeatedHourIsToldApartByEachSourcesStoredOrder) {
    Timeline t({FallBack()});
    // The top byte of each handle selects the source, so these are sources 1 and 2.
    const int32_t a = 1 << 24, b = 2 << 24;
    EventPlacer placer(t);
    auto at = [&](int32_t handle, int minute) {
        return placer.Milliseconds(Active(handle, Wall(2026, 10, 25, 2, minute))) / 1000;
    };
    const int64_t first10 = t.Elapsed(Wall(2026, 10, 25, 2, 10));
    EXPECT_EQ(at(a, 10), first10);
    EXPECT_EQ(at(a, 50), first10 + 40 * 60);
    // b has stored nothing later than 02:20, so this event is in the first pass even though a has
    // already reached 02:50.
    EXPECT_EQ(at(b, 20), first10 + 10 * 60) << "another source still in its first pass";
    EXPECT_EQ(at(a, 5), first10 + 55 * 60) << "the clock went back: second pass";
    EXPECT_EQ(at(a, 40), first10 + 90 * 60) << "and it stays there";
    EXPECT_EQ(placer.Milliseconds(Active(b, Wall(2026, 10, 25, 2, 19, 30))) / 1000, first10 + 9 * 60 + 30)
        << "half a minute back is reordering, not the clock: same pass";
}

}  // namespace
}  // namespace alarmreport
