/*
 * Tests the request each menu entry builds, the free selection's single request per acceptance,
 * its refusal of cancelled or unsendable dates, and the dialog's source list. Expected requests
 * are written field by field as aggregates and compared whole. A change to a field's position in
 * the protocol structs therefore fails here.
 */
#include "client/core/history_requests.h"

#include <gtest/gtest.h>

namespace alarmcore {
namespace {

using protocol::HistoryRequest;
using protocol::StatisticsRequest;

// A fixed now makes every expected start time exact.
constexpr int64_t kNow = 1781000000;  // 2026-06-09 10:13:20 on the wall clock
constexpr int64_t kDay = 86400;

TEST(HistoryRequests, EachMenuEntryAsksForItsPeriod) {
    // Table-driven: each case carries its description, the built request and the expected one, and
    // a failure names the case.
    const struct {
        const char* what;
        HistoryRequest request;
        HistoryRequest expected;
    } cases[] = {
        {"alarm, last day", AlarmHistoryRequest(0x01000007, 0, kNow), {-1, 0x01000007, "", "", -1, int32_t(kNow - kDay), 0}},
        {"alarm, last week", AlarmHistoryRequest(0x01000007, 1, kNow), {-1, 0x01000007, "", "", -1, int32_t(kNow - 7 * kDay), 0}},
        {"alarm, 6 months", AlarmHistoryRequest(0x01000007, 2, kNow), {-1, 0x01000007, "", "", -1, int32_t(kNow - 180 * kDay), 0}},
        {"alarm, all history", AlarmHistoryRequest(0x01000007, 3, kNow), {-1, 0x01000007, "", "", -1, 0, 0}},
        {"tree node, last day", TreeHistoryRequest("L1.,L2.", 0, kNow), {-1, -1, "L1.,L2.", "", -1, int32_t(kNow - kDay), 0}},
        {"tree node, all", TreeHistoryRequest("L1.", 3, kNow), {-1, -1, "L1.", "", -1, 0, 0}},
        {"free selection without stars", FreeHistoryRequest(2, "*P1*.*", 100, 200), {2, -1, "P1.", "", -1, 100, 200}},
        {"free selection of '*' asks for every tag", FreeHistoryRequest(1, "*", 100, 200), {1, -1, "", "", -1, 100, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.request, c.expected) << c.what;

    EXPECT_EQ(AlarmStatisticsRequest(0x02000003), (StatisticsRequest{-1, 0x02000003, "", ""}));
    EXPECT_EQ(TreeStatisticsRequest("L1."), (StatisticsRequest{-1, -1, "L1.", ""}));
}

TEST(HistoryRequests, TimesAreTheWallClockUnshifted) {
    // The last second of a day is that day's 23:59:59, not an hour earlier, in summer and winter.
    FreeSelection s;
    OpenFreeSelection(s, "");
    EXPECT_EQ(s.tagText, "*");
    // "P*" loses its star and becomes "P", and source 1 passes straight through.
    AcceptFreeSelection(s, "P*", 1, {2026, 3, 28}, {2026, 3, 29});
    std::optional<HistoryRequest> q = TakeFreeSelectionRequest(s);
    ASSERT_TRUE(q.has_value());
    // The two times differ by 172799 seconds, two whole days less one second, so no hour is lost
    // or gained across those days.
    EXPECT_EQ(*q, (HistoryRequest{1, -1, "P", "", -1, 1774656000, 1774828799}));
    EXPECT_FALSE(TakeFreeSelectionRequest(s).has_value()) << "one request per acceptance";
}

TEST(HistoryRequests, FreeSelectionSendsNothingWhenCancelledOrOutOfRange) {
    const struct {
        const char* what;
        bool accept;
        CalendarDate from, to;
    } cases[] = {
        {"cancelled", false, {}, {}},
        {"from 1970-01-01 gives 0", true, {1970, 1, 1}, {1970, 1, 2}},
        {"a day past the int32 wire time", true, {2026, 1, 1}, {2038, 1, 19}},
    };
    for (const auto& c : cases) {
        FreeSelection s;
        OpenFreeSelection(s, "P1");
        EXPECT_EQ(s.tagText, "P1");
        // answerPending is already true here, but dialogClosed is false, so nothing comes out.
        EXPECT_FALSE(TakeFreeSelectionRequest(s).has_value()) << "the dialog is still open";
        if (c.accept) AcceptFreeSelection(s, "P1", 1, c.from, c.to);
        else CancelFreeSelection(s);
        EXPECT_FALSE(TakeFreeSelectionRequest(s).has_value()) << c.what;
        EXPECT_FALSE(s.answerPending) << c.what;
    }
}

TEST(HistoryRequests, DialogSourcesAreTheIncludedOnesWithTheSecondPreselected) {
    std::vector<cAlarmSource> sources(3);
    const char* names[] = {"System", "Plant", "Mill"};
    for (int i = 0; i < 3; ++i) {
        sources[static_cast<size_t>(i)].m_Name = names[i];
        sources[static_cast<size_t>(i)].m_HandlePrefix = i << 24;
        // Source 1 is left out, so the choices are System and Mill. Mill keeps index 2 from its
        // prefix 2 << 24 although it is the second entry.
        sources[static_cast<size_t>(i)].m_IsIncludedInAlarmSourceFilter = i != 1;
    }
    std::vector<SourceChoice> choices = FreeSelectionSources(sources);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[1].name, "Mill");
    EXPECT_EQ(choices[1].index, 2);
    EXPECT_EQ(InitialSourceChoice(0), -1);
    EXPECT_EQ(InitialSourceChoice(1), 0);
    EXPECT_EQ(InitialSourceChoice(2), 1);
}

}  // namespace
}  // namespace alarmcore
