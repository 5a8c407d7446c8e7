/*
 * Tests column building, history and statistics rows, and the text helpers, using a Fixture. The
 * Fixture holds a temporary config home, a base settings text and an AlarmModel with two alarms.
 * The base text sets the millisecond rule, the category names, one history caption and width, and
 * some state colours. Each test builds columns through Lookup(), which reads the fixture's texts,
 * and adds records to a ViewList. Some tests then set the primary text, whose keys take precedence
 * over the base text.
 */
#include "client/core/view_list.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/alarm_model.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace alarmcore {
namespace {

using protocol::AlarmStatistics;
using protocol::HistoryRecord;

// A model with two alarms (categories 1 and 2), settings texts and the state styles.
struct Fixture {
    testing_support::TempFolder config;
    // This points the user store at the temporary folder, so widths saved by the tests land there.
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", config.Path()};
    SettingsTexts texts;
    AlarmModel model{texts};
    StateStyles styles;

    Fixture() {
        // The Time width of 2250 under ColumnWidth_History is the settings width the first test
        // expects for column 3.
        texts.text[SettingsTexts::kBase] =
            "[General]\r\nViewOnMillisecondsCategory=1\r\n[Category]\r\n1=Trip\r\n2=Warning\r\n"
            "[HistoryColumnText]\r\nReason=H\xE4ndelse\r\n[ColumnWidth_History]\r\nTime=2250\r\n"
            "[State_Normal]\r\nColorFgRed=1\r\n[State_ActiveUnAcked]\r\nColorBgRed=200\r\n"
            "[State_Disabled]\r\nColorBgBlue=99\r\n";
        TimeDisplay display;
        display.Load(texts);
        model.SetTimeDisplay(display);
        styles.Load(Lookup(), 20, "");
        // The two alarms differ in handle, tag and category, and any other handle is unknown to
        // the model.
        for (int32_t handle : {0x01000001, 0x01000002}) {
            protocol::ObjectBlock b;
            b.Handle = handle;
            b.Tag = handle == 0x01000001 ? "P1" : "P2";
            b.Name = "Pump";
            b.Description = "Motor hot";
            b.Category = handle == 0x01000001 ? 1 : 2;
            b.Area = 3;
            // Custom[7] is the eighth custom field, shown in the History_Custom1 + 7 column.
            b.Custom[7] = "c8";
            bool added = false;
            model.ApplyFullRecord(b, added);
        }
    }
    SettingLookup Lookup() const {
        return [this](std::string_view s, std::string_view k, std::string_view d) { return texts.Get(s, k, d); };
    }
};

TEST(ViewColumns, KindsCaptionsWidthsAndTheHiddenComment) {
    Fixture f;
    std::vector<ViewColumn> history = BuildViewColumns(ViewKind::History, f.Lookup());
    // History_Custom1 is 10 and the eight customs end at 17, so there are 18 defaults plus the
    // hidden column.
    ASSERT_EQ(history.size(), 19u) << "18 default columns and CompleteComment";
    EXPECT_EQ(history[1].caption, "H\xE4ndelse");
    // Time is column 3 and takes 2250 from ColumnWidth_History, because the user store is still
    // empty.
    EXPECT_EQ(history[3].widthTwips, 2250);
    EXPECT_FALSE(history[4].widthTwips.has_value()) << "no width anywhere: the default pixels";
    EXPECT_EQ(history[2].align, ColumnAlign::Centre) << "Category";
    EXPECT_EQ(history.back().key, kCompleteCommentKey);
    EXPECT_TRUE(history.back().hidden);

    f.texts.text[SettingsTexts::kPrimary] =
        "[General]\r\nHistoryColumns=time, TAG,Nonsense\r\nStatisticsColumns=Tag,PeriodEvents,TotalEvents,Category\r\n";
    history = BuildViewColumns(ViewKind::History, f.Lookup());
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].kind, History_Time) << "keys compare without case";
    EXPECT_EQ(history[1].kind, History_Tag);
    EXPECT_EQ(history[2].kind, -1);
    std::vector<ViewColumn> stats = BuildViewColumns(ViewKind::Statistics, f.Lookup());
    ASSERT_EQ(stats.size(), 4u);
    // Column order follows the setting: PeriodEvents and TotalEvents are right-aligned, and
    // Category is centred.
    EXPECT_EQ(stats[1].align, ColumnAlign::Right);
    EXPECT_EQ(stats[2].align, ColumnAlign::Right);
    EXPECT_EQ(stats[3].align, ColumnAlign::Centre);

    // Widths the operator left behind win over the settings.
    SaveViewColumnWidths(ViewKind::History, history, {1500, 900, 700, 5});
    history = BuildViewColumns(ViewKind::History, f.Lookup());
    EXPECT_EQ(history[0].widthTwips, 1500);
    EXPECT_EQ(history[1].widthTwips, 900);
    EXPECT_FALSE(history[3].widthTwips.has_value()) << "the hidden column's width is not stored";
}

TEST(ViewRows, EventKindsBecomeReasonIconAndStateColours) {
    const struct {
        int kind;
        const char* reason;
        int icon;
        bool coloured;
    } cases[] = {
        {0, "\xC5tergick", 8, true}, {1, "Uppstod", 2, true},     {2, "Kvitterades", 3, true},
        {3, "Blockerades", 12, true}, {4, "Avblockerades", 15, true}, {5, "", -1, false}, {256, "", -1, false},
    };
    Fixture f;
    ViewList list(ViewKind::History);
    list.SetColumns(BuildViewColumns(ViewKind::History, f.Lookup()));
    for (const auto& c : cases) {
        list.Clear();
        // The braces fill the handle, time, millisecond, event kind, user and comment, in that
        // order.
        ASSERT_TRUE(list.AddHistory({0x01000002, 1700000000, 0, c.kind, "anna", ""}, f.model, f.styles));
        const ViewRow& r = list.Rows().front();
        EXPECT_EQ(r.cells[History_Reason], c.reason) << c.kind;
        // The Icon cell holds the kind number even where r.icon is -1.
        EXPECT_EQ(r.cells[History_Icon], std::to_string(c.kind));
        EXPECT_EQ(r.icon, c.icon) << c.kind;
        EXPECT_EQ(r.coloured, c.coloured) << c.kind;
        if (c.coloured) {
            EXPECT_EQ(r.fore, f.styles.Style(c.kind).fore) << c.kind;
            EXPECT_EQ(r.back, f.styles.Style(c.kind).back) << c.kind;
        }
    }
}

TEST(ViewRows, HistoryCellsTimesAndComments) {
    Fixture f;
    ViewList list(ViewKind::History);
    list.SetColumns(BuildViewColumns(ViewKind::History, f.Lookup()));
    // Category 1 shows milliseconds of activations only; category 2 never.
    ASSERT_TRUE(list.AddHistory({0x01000001, 1700000000, 5, 1, "", "two\r\nlines"}, f.model, f.styles));
    ASSERT_TRUE(list.AddHistory({0x01000001, 1700000000, 5, 0, "", ""}, f.model, f.styles));
    ASSERT_TRUE(list.AddHistory({0x01000002, 1700000000, 5, 1, "bo", "one line"}, f.model, f.styles));
    EXPECT_FALSE(list.AddHistory({0x05000009, 1700000000, 5, 1, "", ""}, f.model, f.styles)) << "unknown alarm";
    ASSERT_EQ(list.Rows().size(), 3u);

    const ViewRow& first = list.Rows()[0];
    EXPECT_EQ(first.cells[History_Time], "2023-11-14 22:13:20.005") << "no zone applied";
    EXPECT_EQ(first.cells[History_Category], "Trip");
    EXPECT_EQ(first.cells[History_Area], "3");
    EXPECT_EQ(first.cells[History_Tag], "P1");
    EXPECT_EQ(first.cells[History_Comment], "two...");
    EXPECT_EQ(list.CompleteComment(0), "two\r\nlines");
    EXPECT_EQ(first.cells[History_Custom1 + 7], "c8");
    EXPECT_EQ(list.Rows()[1].cells[History_Time], "2023-11-14 22:13:20");
    EXPECT_EQ(list.Rows()[2].cells[History_Time], "2023-11-14 22:13:20");
    EXPECT_EQ(list.Rows()[2].cells[History_UserName], "bo");
    EXPECT_EQ(list.Rows()[2].cells[History_Comment], "one line");
    EXPECT_EQ(CommentFirstLine("lf only\nsecond"), "lf only...");

    // The copy holds the shown columns only: the whole comment stays out of the line.
    std::string copy = list.CopyText({0});
    // The 19 columns minus the hidden one leave 18 cells, each followed by a TAB.
    EXPECT_EQ(std::count(copy.begin(), copy.end(), '\t'), 18);
    EXPECT_EQ(copy.find("\r\nlines"), std::string::npos);
    EXPECT_EQ(copy.substr(copy.size() - 2), "\r\n");

    // A list with only the hidden column shows nothing and keeps nothing.
    f.texts.text[SettingsTexts::kPrimary] = "[General]\r\nHistoryColumns=\r\n";
    list.SetColumns(BuildViewColumns(ViewKind::History, f.Lookup()));
    EXPECT_FALSE(list.AddHistory({0x01000001, 1700000000, 5, 1, "", ""}, f.model, f.styles));
}

TEST(ViewRows, StatisticsSumsPerPeriodAndWholeNumbers) {
    AlarmStatistics s;
    s.handle = 0x01000001;
    s.total = 1234567;
    for (int h = 0; h < 24; ++h) s.hours[h] = 1;
    // Days 0 to 6 hold 10, days 7 to 29 hold 100, and days 30 to 89 hold 1000.
    for (int d = 0; d < 90; ++d) s.days[d] = d < 7 ? 10 : d < 30 ? 100 : 1000;
    const struct {
        int period;
        int64_t expected;
    } periods[] = {{0, 24}, {1, 70}, {2, 70 + 23 * 100}, {3, 70 + 2300 + 60 * 1000}, {4, 0}};
    for (const auto& p : periods) EXPECT_EQ(PeriodEvents(s, p.period), p.expected) << p.period;

    Fixture f;
    ViewList list(ViewKind::Statistics);
    list.SetColumns(BuildViewColumns(ViewKind::Statistics, f.Lookup()));
    ASSERT_TRUE(list.AddStatistics(s, 3, f.model));
    // 0x0100000F is not one of the fixture's handles.
    s.handle = 0x0100000F;
    EXPECT_FALSE(list.AddStatistics(s, 3, f.model)) << "unknown alarm";
    const ViewRow& r = list.Rows().front();
    EXPECT_EQ(r.cells[Statistics_Tag], "P1");
    EXPECT_EQ(r.cells[Statistics_PeriodEvents], "62370");
    EXPECT_EQ(r.cells[Statistics_TotalEvents], "1234567") << "never cut to five digits";
    EXPECT_EQ(r.numbers[Statistics_TotalEvents], 1234567);
    // 7 is padded to five characters, while the six-digit number below stays whole.
    EXPECT_EQ(CountText(7), "    7");
    EXPECT_EQ(CountText(123456), "123456");

    EXPECT_EQ(HistoryPanelText(3), "Historik (3 h\xE4ndelser)");
    EXPECT_EQ(StatisticsPanelText(0), "Statistik (0 taggar)");
}

}  // namespace
}  // namespace alarmcore
