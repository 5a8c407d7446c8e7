/*
 * Tests ComputeReport and its text helpers on hand-built event lists. Each test fills a
 * ReportInput for a day or a shorter period, runs the whole computation and checks the Report
 * fields of one metric. Times come from the support helpers Wall, Active, InActive, Acked and
 * Listed. The daylight-saving tests add one clock shift to check that buckets, hours and chatter
 * follow elapsed time while the per-day average stays on calendar days.
 */
#include "tools/alarm-cli/report/report_metrics.h"

#include <gtest/gtest.h>

#include "tools/alarm-cli/report/report_test_support.h"

namespace alarmreport {
namespace {

using namespace alarmreport::testing;

constexpr int32_t kSource = 1 << 24;
// Every test handle carries the kSource bits, with n telling the alarms apart.
int32_t Tag(int n) { return kSource | n; }

// A day in winter, without clock shifts.
ReportInput Day(int64_t from = Wall(2026, 1, 10), int64_t to = Wall(2026, 1, 11)) {
    ReportInput in;
    in.fromWall = from;
    in.toWall = to;
    // nowWall is the end of the period, so stale ages are measured from there.
    in.nowWall = to;
    return in;
}

TEST(ReportLoad, AveragesAndBusyPeriodsCountTheActivationsOnly) {
    ReportInput in = Day();
    // 144 alarms, one every 10 minutes, each with its return to normal and acknowledgement.
    for (int i = 0; i < 144; ++i) {
        int64_t t = Wall(2026, 1, 10) + i * 600 + 30;
        in.events.push_back(Active(Tag(i % 7), t));
        in.events.push_back(InActive(Tag(i % 7), t + 60));
        in.events.push_back(Acked(Tag(i % 7), t + 90));
    }
    Report r = ComputeReport(in);
    // The returns and acknowledgements are read, as eventsRead shows, but they are not alarms.
    EXPECT_EQ(r.alarms, 144);
    EXPECT_EQ(r.eventsRead, 432);
    EXPECT_DOUBLE_EQ(r.perDay, 144);
    EXPECT_DOUBLE_EQ(r.perHour, 6);
    EXPECT_DOUBLE_EQ(r.perTenMinutes, 1);
    EXPECT_EQ(r.perTenMinuteCounts.size(), 144u);
    EXPECT_EQ(r.hours, 24);
    EXPECT_EQ(r.maxTenMinutes, 1);
    EXPECT_EQ(r.busyTenMinutes, 0);
    EXPECT_TRUE(r.floods.empty());
    std::vector<KpiRow> rows = KpiRows(r);
    // Averages of exactly 144, 6 and 1 sit on the acceptable limits, which Grade counts as Met.
    for (const KpiRow& row : rows) {
        if (row.metric.rfind("Average", 0) == 0) {
            EXPECT_EQ(row.verdict, Verdict::Met) << row.metric;
        }
    }
}

TEST(ReportLoad, BusyTenMinutesAndHoursAreCountedByTheWallClockPeriods) {
    ReportInput in = Day();
    // 11 alarms from 08:00 to 08:09: one busy 10-minute period; 20 more in the same hour
    // make it a busy hour (31); 10 at 09:00 to 09:09 are not busy.
    for (int i = 0; i < 11; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 1, 10, 8, i % 10)));
    for (int i = 0; i < 20; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 1, 10, 8, 20 + i)));
    for (int i = 0; i < 10; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 1, 10, 9, i)));
    Report r = ComputeReport(in);
    EXPECT_EQ(r.maxTenMinutes, 11);
    EXPECT_EQ(r.maxTenMinutesStartMs, Wall(2026, 1, 10, 8) * 1000);
    EXPECT_EQ(r.busyTenMinutes, 1);
    EXPECT_EQ(r.busyHours, 1);
    // One of 144 buckets and one of 24 hours.
    EXPECT_DOUBLE_EQ(r.busyTenMinutesShare, 1.0 / 144);
    EXPECT_DOUBLE_EQ(r.busyHoursShare, 1.0 / 24);
}

TEST(ReportFloods, AFloodStartsAboveTenAndEndsBelowFive) {
    struct Case {
        const char* name;
        int alarms;          // one every 5 s from 08:00
        size_t floods;
        int64_t startOffset;  // seconds after 08:00
        int64_t endOffset;
    };
    const Case cases[] = {
        {"ten alarms are no flood", 10, 0, 0, 0},
        // The 11th alarm (at 50 s) starts it; it ends when the 7th (30 s) leaves the
        // 10 minutes behind, leaving four.
        {"eleven alarms are", 11, 1, 50, 30 + 600},
        {"twenty alarms", 20, 1, 50, 75 + 600},
    };
    // For twenty alarms the flood again starts at 50 s. Fewer than 5 remain only after 16 have
    // left, the 16th, at 75 s, leaving at 675 s. alarms counts the 11th onward, c.alarms - 10, and
    // peak is all of them, since none leaves before the last arrives.
    for (const Case& c : cases) {
        ReportInput in = Day();
        for (int i = 0; i < c.alarms; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 1, 10, 8) + 5 * i));
        Report r = ComputeReport(in);
        ASSERT_EQ(r.floods.size(), c.floods) << c.name;
        if (c.floods == 0) continue;
        const Flood& f = r.floods[0];
        EXPECT_EQ(f.startMs, (Wall(2026, 1, 10, 8) + c.startOffset) * 1000) << c.name;
        EXPECT_EQ(f.endMs, (Wall(2026, 1, 10, 8) + c.endOffset) * 1000) << c.name;
        EXPECT_EQ(f.alarms, c.alarms - 10) << c.name;
        EXPECT_EQ(f.peak, c.alarms) << c.name;
        EXPECT_FALSE(f.runsOn) << c.name;
        // The flood's length divided by the 86400 s day.
        EXPECT_DOUBLE_EQ(r.floodShare, static_cast<double>(c.endOffset - c.startOffset) / 86400) << c.name;
    }
}

TEST(ReportFloods, ASlowerTrickleKeepsTheFloodGoingUntilTheRateFallsBelowFive) {
    ReportInput in = Day();
    // 12 alarms in the first minute, then one every 100 s for 50 minutes: 6 in every 10
    // minutes, which would start no flood but keeps this one going.
    int64_t t0 = Wall(2026, 1, 10, 8);
    for (int i = 0; i < 12; ++i) in.events.push_back(Active(Tag(i), t0 + 5 * i));
    // The trickle runs at 60 + 100i - 1 s, from 159 s to 3059 s, so the 10 minutes behind any
    // moment hold 5 or 6 of it.
    for (int i = 1; i <= 30; ++i) in.events.push_back(Active(Tag(20 + i), t0 + 60 + 100 * i - 1));
    Report r = ComputeReport(in);
    ASSERT_EQ(r.floods.size(), 1u);
    EXPECT_EQ(r.floods[0].startMs, (t0 + 50) * 1000);
    // The trickle's last alarm is at 08:50:59; fewer than 5 remain once its 26th leaves.
    EXPECT_EQ(r.floods[0].endMs, (t0 + 60 + 100 * 26 - 1 + 600) * 1000);
    // The 11th and 12th alarms of the burst, plus the whole trickle.
    EXPECT_EQ(r.floods[0].alarms, 2 + 30);
    EXPECT_EQ(r.maxTenMinutes, 17) << "12 and 5 of the trickle in 08:00-08:10";
}

TEST(ReportFloods, AFloodStillRunningAtTheEndIsCutThere) {
    ReportInput in = Day(Wall(2026, 1, 10), Wall(2026, 1, 10, 23, 55));
    // Departures would begin at midnight, after the 23:55 end, so the flood is still open there.
    for (int i = 0; i < 15; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 1, 10, 23, 50) + i));
    Report r = ComputeReport(in);
    ASSERT_EQ(r.floods.size(), 1u);
    EXPECT_TRUE(r.floods[0].runsOn);
    EXPECT_EQ(r.floods[0].endMs, Wall(2026, 1, 10, 23, 55) * 1000);
}

TEST(ReportAlarms, ChatteringIsThreeActivationsOfOneTagWithin60Seconds) {
    struct Case {
        const char* name;
        std::vector<int64_t> seconds;
        int64_t inChatter;
        int64_t episodes;
    };
    const Case cases[] = {
        {"three within 50 s", {0, 20, 50}, 3, 1},
        {"exactly 60 s counts", {0, 30, 60}, 3, 1},
        {"spread over 61 s", {0, 30, 61}, 0, 0},
        {"pairs 40 s apart never make three", {0, 40, 80, 120}, 0, 0},
        {"two separate chatters", {0, 10, 20, 500, 510, 520}, 6, 2},
        {"a long chatter is one episode", {0, 20, 40, 60, 80, 100, 120}, 7, 1},
        {"a lone activation between two chatters", {0, 5, 10, 200, 400, 405, 410}, 6, 2},
    };
    // In 0, 40, 80, 120 any three span 80 s. In the last case, 200 s stands alone, so the second
    // trio opens a new episode.
    for (const Case& c : cases) {
        ReportInput in = Day();
        in.alarms[Tag(1)] = Listed("FLAP");
        for (int64_t s : c.seconds) in.events.push_back(Active(Tag(1), Wall(2026, 1, 10, 6) + s));
        Report r = ComputeReport(in);
        if (c.inChatter == 0) {
            EXPECT_TRUE(r.chattering.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.chattering.size(), 1u) << c.name;
        EXPECT_EQ(r.chattering[0].tag, "FLAP");
        EXPECT_EQ(r.chattering[0].activations, static_cast<int64_t>(c.seconds.size())) << c.name;
        EXPECT_EQ(r.chattering[0].chatterActivations, c.inChatter) << c.name;
        EXPECT_EQ(r.chattering[0].episodes, c.episodes) << c.name;
    }
}

TEST(ReportAlarms, FleetingIsBackToInactiveWithinOneSecond) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        int64_t fleeting;
        int64_t shortestMs;
    };
    // The case names show the third argument as milliseconds within the second: t + 100 ms to t +
    // 1 s + 99 ms is 999 ms.
    const int64_t t = Wall(2026, 1, 10, 6);
    const Case cases[] = {
        {"999 ms", {Active(Tag(1), t, 100), InActive(Tag(1), t + 1, 99)}, 1, 999},
        {"exactly one second", {Active(Tag(1), t, 100), InActive(Tag(1), t + 1, 100)}, 1, 1000},
        {"1001 ms", {Active(Tag(1), t, 100), InActive(Tag(1), t + 1, 101)}, 0, 0},
        {"an acknowledgement between", {Active(Tag(1), t, 0), Acked(Tag(1), t), InActive(Tag(1), t, 400)}, 1, 400},
        {"two, the shorter counts", {Active(Tag(1), t), InActive(Tag(1), t, 700), Active(Tag(1), t + 9),
                                     InActive(Tag(1), t + 9, 200)}, 2, 200},
        {"a return without its activation in the period", {InActive(Tag(1), t, 10)}, 0, 0},
    };
    // Exactly 1000 ms still counts. An acknowledgement in between leaves the activation open, and
    // a return with no activation in the period counts nothing.
    for (const Case& c : cases) {
        ReportInput in = Day();
        in.events = c.events;
        Report r = ComputeReport(in);
        if (c.fleeting == 0) {
            EXPECT_TRUE(r.fleeting.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.fleeting.size(), 1u) << c.name;
        EXPECT_EQ(r.fleeting[0].fleeting, c.fleeting) << c.name;
        EXPECT_EQ(r.fleeting[0].shortestMs, c.shortestMs) << c.name;
    }
}

TEST(ReportAlarms, TheTopTenBreakTiesByTagAndShowTheirShare) {
    ReportInput in = Day();
    // Twelve tags: T00 and T01 with 5 activations, T02..T11 with 2; the last two places go
    // to the earliest tags among the tied ones.
    for (int n = 0; n < 12; ++n) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "T%02d", 11 - n);  // handles in the reverse order of tags
        in.alarms[Tag(n)] = Listed(tag);
        // T00 and T01 get 5 activations each and the other ten tags get 2, which makes 30 in all.
        int count = (11 - n) < 2 ? 5 : 2;
        for (int i = 0; i < count; ++i) in.events.push_back(Active(Tag(n), Wall(2026, 1, 10, n, 5 * i)));
    }
    Report r = ComputeReport(in);
    ASSERT_EQ(r.top10.size(), 10u);
    std::vector<std::string> tags;
    for (const AlarmCount& c : r.top10) tags.push_back(c.tag);
    // T10 and T11 tie with T02 to T09 at 2 and lose on tag. Their handles are the lowest, so the
    // tag, not the handle, decides.
    EXPECT_EQ(tags, (std::vector<std::string>{"T00", "T01", "T02", "T03", "T04", "T05", "T06", "T07", "T08",
                                              "T09"}));
    EXPECT_EQ(r.alarms, 30);
    // 5 + 5 + 8 × 2 = 26 of the 30.
    EXPECT_DOUBLE_EQ(r.top10Share, 26.0 / 30);
    EXPECT_EQ(r.distinctAlarms, 12);
}

TEST(ReportAlarms, AnAlarmTheListNoLongerHasIsNamedByItsHandle) {
    ReportInput in = Day();
    // A handle absent from in.alarms.
    in.events.push_back(Active(0x0200002A, Wall(2026, 1, 10, 6)));
    Report r = ComputeReport(in);
    ASSERT_EQ(r.top10.size(), 1u);
    EXPECT_EQ(r.top10[0].tag, "0x0200002A");
    ASSERT_EQ(r.categories.size(), 1u);
    EXPECT_FALSE(r.categories[0].category.has_value());
}

TEST(ReportAlarms, CategoriesCountAlarmsAndTimeToAcknowledgeByNearestRank) {
    ReportInput in = Day();
    in.alarms[Tag(1)] = Listed("HIGH", 1);
    in.alarms[Tag(2)] = Listed("LOW", 3);
    int64_t t = Wall(2026, 1, 10, 6);
    // HIGH acknowledged after 10, 20, 30 and 40 s; LOW once after 5 min and once never.
    for (int i = 0; i < 4; ++i) {
        // Activations 1000 s apart, each acknowledged 10(i + 1) s later.
        in.events.push_back(Active(Tag(1), t + 1000 * i));
        in.events.push_back(Acked(Tag(1), t + 1000 * i + 10 * (i + 1)));
    }
    in.events.push_back(Active(Tag(2), t));
    in.events.push_back(Acked(Tag(2), t + 300));
    in.events.push_back(Active(Tag(2), t + 5000));
    in.events.push_back(Acked(0x03000001, t + 5000));  // another alarm's acknowledgement
    // The other handle has no activation, so it adds no category.
    Report r = ComputeReport(in);
    ASSERT_EQ(r.categories.size(), 2u);
    EXPECT_EQ(r.categories[0].category, 1);
    EXPECT_EQ(r.categories[0].alarms, 4);
    EXPECT_EQ(r.categories[0].acknowledged, 4);
    // By nearest rank over 10, 20, 30 and 40 s: rank ceil(2) = 2 is 20 s, and rank ceil(3.6) = 4
    // is 40 s.
    EXPECT_EQ(r.categories[0].medianAckMs, 20'000);
    EXPECT_EQ(r.categories[0].p90AckMs, 40'000);
    EXPECT_EQ(r.categories[1].category, 3);
    EXPECT_EQ(r.categories[1].alarms, 2);
    // The second activation's acknowledgement came from another handle, so only one counts.
    EXPECT_EQ(r.categories[1].acknowledged, 1);
    EXPECT_EQ(r.categories[1].medianAckMs, 300'000);
}

TEST(ReportAlarms, StaleAlarmsAreUnfinishedForMoreThanADayWhenTheListWasRead) {
    ReportInput in = Day();
    const int64_t now = in.nowWall;
    in.alarms[Tag(1)] = Listed("ACTIVE_25H", 1, kStateActiveUnacked, now - 25 * 3600);
    in.alarms[Tag(2)] = Listed("ACKED_23H", 1, kStateActiveAcked, now - 23 * 3600);
    in.alarms[Tag(3)] = Listed("UNACKED_2D", 1, kStateInactiveUnacked, now - 48 * 3600);
    // The disabled alarm is expected to age from its disable 72 h ago, not from the activation 10
    // s ago, which puts it first.
    in.alarms[Tag(4)] = Listed("DISABLED_3D", 1, kStateDisabled, now - 10, now - 72 * 3600);
    // State 0 is expected to be skipped, however old.
    in.alarms[Tag(5)] = Listed("NORMAL_OLD", 1, 0, now - 100 * 3600);
    Report r = ComputeReport(in);
    std::vector<std::string> tags;
    for (const StaleAlarm& s : r.stale) tags.push_back(s.tag);
    // ACKED_23H is under 24 h; the rest sort oldest first.
    EXPECT_EQ(tags, (std::vector<std::string>{"DISABLED_3D", "UNACKED_2D", "ACTIVE_25H"}));
    EXPECT_EQ(r.stale[2].ageSeconds, 25 * 3600);
}

TEST(ReportPeriods, EventsOutsideThePeriodAreLeftOut) {
    ReportInput in = Day();
    // One second before the start and the end instant itself fall outside, while the start instant
    // and one second before the end are inside.
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 9, 23, 59, 59)));
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 10)));
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 10, 23, 59, 59)));
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 11)));
    EXPECT_EQ(ComputeReport(in).alarms, 2);
}

TEST(ReportPeriods, APeriodAcrossMidnightHasItsOwnBucketsOnBothSides) {
    ReportInput in = Day(Wall(2026, 1, 10, 23), Wall(2026, 1, 11, 1));
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 10, 23, 59, 59)));
    in.events.push_back(Active(Tag(2), Wall(2026, 1, 11, 0, 0, 0)));
    Report r = ComputeReport(in);
    EXPECT_EQ(r.hours, 2);
    ASSERT_EQ(r.perTenMinuteCounts.size(), 12u);
    // 23:59:59 lands in bucket 5 (23:50) and midnight in bucket 6 (00:00).
    EXPECT_EQ(r.perTenMinuteCounts[5], 1);
    EXPECT_EQ(r.perTenMinuteCounts[6], 1);
    // Two hours of one calendar day, and two alarms over two elapsed hours make 1 per hour.
    EXPECT_NEAR(r.calendarDays, 2.0 / 24, 1e-12);
    EXPECT_DOUBLE_EQ(r.perHour, 1);
}

TEST(ReportPeriods, ThePeriodNeedNotStartOnATenMinuteBoundary) {
    ReportInput in = Day(Wall(2026, 1, 10, 8, 5), Wall(2026, 1, 10, 8, 25));
    in.events.push_back(Active(Tag(1), Wall(2026, 1, 10, 8, 6)));
    Report r = ComputeReport(in);
    EXPECT_EQ(r.perTenMinuteCounts.size(), 3u) << "08:00, 08:10 and 08:20, two of them cut";
    EXPECT_EQ(r.firstTenMinutesMs, Wall(2026, 1, 10, 8) * 1000);
    // One alarm over 20 minutes gives 0.5 per 10 minutes, even though three buckets are touched.
    EXPECT_DOUBLE_EQ(r.perTenMinutes, 0.5);
}

TEST(ReportDaylightSaving, TheSpringDayHas23HoursAndNoEmptyHourIsInvented) {
    ReportInput in = Day(Wall(2026, 3, 29), Wall(2026, 3, 30));
    in.shifts = {SpringForward()};
    // 46 alarms: two in each hour that happened.
    for (int h = 0; h < 24; ++h) {
        // No 02:xx exists on this day.
        if (h == 2) continue;
        in.events.push_back(Active(Tag(1), Wall(2026, 3, 29, h, 15)));
        in.events.push_back(Active(Tag(2), Wall(2026, 3, 29, h, 45)));
    }
    Report r = ComputeReport(in);
    EXPECT_EQ(r.hours, 23);
    // 23 hours of 6 buckets each.
    EXPECT_EQ(r.perTenMinuteCounts.size(), 138u);
    EXPECT_EQ(r.elapsedSeconds, 23 * 3600);
    EXPECT_DOUBLE_EQ(r.perHour, 2);
    EXPECT_DOUBLE_EQ(r.perDay, 46) << "still one calendar day";
    // Buckets 0 to 11 cover 00:00 to 01:59, so bucket 12 is 03:00, which stays empty because the
    // alarms are at :15 and :45.
    EXPECT_EQ(r.perTenMinuteCounts[12], 0) << "03:00 follows 01:50 directly";
    EXPECT_EQ(r.perTenMinuteCounts[13], 1) << "03:15";
    EXPECT_EQ(WallText(r.timeline, r.firstTenMinutesMs + 13 * kTenMinutesMs), "2026-03-29 03:10");
}

TEST(ReportDaylightSaving, ActivationsAcrossTheSpringShiftAreSecondsApart) {
    ReportInput in = Day(Wall(2026, 3, 29), Wall(2026, 3, 30));
    in.shifts = {SpringForward()};
    // In real time, 01:59:40 is 20 s before 03:00:00, and 03:00:10 follows 10 s later.
    in.events.push_back(Active(Tag(1), Wall(2026, 3, 29, 1, 59, 40)));
    in.events.push_back(InActive(Tag(1), Wall(2026, 3, 29, 1, 59, 50)));
    in.events.push_back(Active(Tag(1), Wall(2026, 3, 29, 3, 0, 0)));
    in.events.push_back(InActive(Tag(1), Wall(2026, 3, 29, 3, 0, 0), 500));
    in.events.push_back(Active(Tag(1), Wall(2026, 3, 29, 3, 0, 10)));
    Report r = ComputeReport(in);
    ASSERT_EQ(r.chattering.size(), 1u) << "three activations within 30 s of real time";
    // Only the 500 ms return is fleeting; the first return came 10 s after its activation.
    ASSERT_EQ(r.fleeting.size(), 1u);
}

TEST(ReportDaylightSaving, TheAutumnDayHas25HoursAndTheRepeatedHourIsNotOneFlood) {
    ReportInput in = Day(Wall(2026, 10, 25), Wall(2026, 10, 26));
    in.shifts = {FallBack()};
    // Six alarms at 02:10 to 02:15 in each pass of the repeated hour, with a last one at
    // 02:50 before the clock goes back: 6 in any 10 minutes, never 12.
    for (int pass = 0; pass < 2; ++pass) {
        // The same wall times are listed twice, and the expectations below place the second group
        // in the second pass of the hour.
        for (int i = 0; i < 6; ++i) in.events.push_back(Active(Tag(i), Wall(2026, 10, 25, 2, 10 + i)));
        if (pass == 0) in.events.push_back(Active(Tag(9), Wall(2026, 10, 25, 2, 50)));
    }
    Report r = ComputeReport(in);
    EXPECT_EQ(r.hours, 25);
    // 25 hours of 6 buckets each.
    EXPECT_EQ(r.perTenMinuteCounts.size(), 150u);
    EXPECT_EQ(r.elapsedSeconds, 25 * 3600);
    EXPECT_EQ(r.maxTenMinutes, 6);
    EXPECT_TRUE(r.floods.empty());
    // Bucket 12 is the first 02:00; the second pass's 02:00 and 02:10 are buckets 18 and 19.
    EXPECT_EQ(r.perTenMinuteCounts[13], 6) << "02:10 first pass";
    EXPECT_EQ(r.perTenMinuteCounts[19], 6) << "02:10 second pass";
    EXPECT_EQ(WallText(r.timeline, r.firstTenMinutesMs + 19 * kTenMinutesMs), "2026-10-25 02:10 (2nd)");
    // 6 + 1 + 6 alarms over one calendar day.
    EXPECT_DOUBLE_EQ(r.perDay, 13);
}

}  // namespace
}  // namespace alarmreport
