/*
 * Tests for the toolkit-free alarm list and the helpers around it. They cover row visibility in
 * each view mode, cell texts, the clipboard format, the status panel texts, the half-second blink,
 * columns read from settings, and widths saved to the user's store. They also cover colours and
 * icons from state styles, change tracking and numeric sorting. The fixture builds its list from
 * fake settings and points the configuration home at a temporary folder, so stored widths land
 * there.
 */
#include "client/core/alarm_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/core/alarm_model.h"
#include "client/core/host_filters.h"
#include "client/core/list_status.h"
#include "client/core/model_row_source.h"
#include "client/core/user_store.h"
#include "tests/support/fake_settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;

// Only state, raw category and tag are set; the rest keep their defaults, so the source is shown,
// the alarm is not deleted and it passes the operator filter.
RowFacts Alarm(int state, int category = 0) {
    RowFacts f;
    f.state = state;
    f.categoryRaw = category;
    f.tag = "T";
    return f;
}

// Fills both the raw list text and the per-category flags, since the settings carry both and
// visibility reads the flags.
ListViewSettings WithManoeuvres(std::string list, bool disabledViewVisible = false) {
    ListViewSettings s;
    s.manouverCategory = list;
    RangeListIntoFlags(list, s.manoeuvreCategories);
    s.disabledViewVisible = disabledViewVisible;
    return s;
}

TEST(RowVisibility, ViewModes) {
    struct Case {
        const char* what;
        RowFacts facts;
        ListViewSettings settings;
        // Expected visibility indexed by view mode value: alarms, disabled, manoeuvres, all tags.
        bool mode[4];
    };
    RowFacts hiddenSource = Alarm(1);
    hiddenSource.sourceShown = false;
    RowFacts deleted = Alarm(0);
    deleted.deleted = true;
    RowFacts filteredOut = Alarm(1);
    filteredOut.passesOperatorFilter = false;
    // Worked cases: state 4 shows in the alarm view only while DisabledViewVisible is off;
    // categories 300 and -1 fall to 0, so a list of "0" makes them manoeuvres; a hidden source, a
    // deleted alarm or an operator filter hides a row even in the all-tags view; state 7 reads as
    // normal.
    const Case cases[] = {
        {"normal", Alarm(0), {}, {false, false, false, true}},
        {"active", Alarm(1), {}, {true, false, false, true}},
        {"acked", Alarm(2), {}, {true, false, false, true}},
        {"inactive unacked", Alarm(3), {}, {true, false, false, true}},
        {"disabled, DisabledViewVisible off", Alarm(4), {}, {true, true, false, true}},
        {"disabled, DisabledViewVisible on", Alarm(4), WithManoeuvres("", true), {false, true, false, true}},
        {"manoeuvre", Alarm(1, 5), WithManoeuvres("5"), {false, false, true, true}},
        {"normal manoeuvre", Alarm(0, 5), WithManoeuvres("5"), {false, false, false, true}},
        {"disabled manoeuvre stays in the alarm view", Alarm(4, 5), WithManoeuvres("5"), {true, true, true, true}},
        {"category 300 counts as 0", Alarm(1, 300), WithManoeuvres("0"), {false, false, true, true}},
        {"category -1 counts as 0", Alarm(1, -1), WithManoeuvres("0"), {false, false, true, true}},
        {"not a manoeuvre", Alarm(1, 6), WithManoeuvres("5"), {true, false, false, true}},
        {"hidden source", hiddenSource, {}, {false, false, false, false}},
        {"removed", deleted, {}, {false, false, false, false}},
        {"operator filter", filteredOut, {}, {false, false, false, false}},
        {"state out of range reads as 0", Alarm(7), {}, {false, false, false, true}},
    };
    // Every case is checked in all four modes, and a failure names the case and the mode.
    for (const Case& c : cases)
        for (int16_t m = 0; m < 4; ++m)
            EXPECT_EQ(IsRowVisible(c.facts, m, c.settings), c.mode[m]) << c.what << ", mode " << m;
}

// Unit input: a full record of state 1 (active) whose disable end time is set, as the server
// sends it between a disable command and the source's answer. The alarm still stands: it is
// a current alarm in state 1, not a blocked one.
TEST(RowVisibility, AnEndTimeBesideAnotherStateKeepsTheAlarmAmongTheCurrentAlarms) {
    SettingsTexts texts;
    AlarmModel model(texts);
    // Source index 1 owns handles whose top byte is 1, so the handle built below belongs to
    // "Plant".
    model.RebuildSources({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}, HostFilters());
    protocol::ObjectBlock b;
    b.Handle = (1 << 24) | 7;
    b.Tag = "P7";
    b.Status.State = 1;
    b.Status.DisabledExpireTime = 1800000000;
    bool added = false;
    cAlarm& alarm = model.ApplyFullRecord(b, added);
    // The model keeps an end time only beside state 4, so a state 1 record drops it.
    EXPECT_TRUE(alarm.m_DisabledExpireTime.empty()) << "no end without a confirmed disable";

    testing_support::FakeSettings values;
    values[{"General", "Columns"}] = "StateIcon,Tag";
    // A settings flag of -1 turns DisabledViewVisible on, which takes disabled rows out of the
    // alarm view; this row must stay there.
    values[{"General", "DisabledViewVisible"}] = "-1";
    ModelRowSource rows(model);
    AlarmList list;
    list.SetSettings(LoadListViewSettings(values.Lookup()));
    list.BuildColumns(values.Lookup());
    const int32_t row = list.AppendRow(1, b.Handle);
    for (int16_t mode : {kViewAlarms, kViewDisabled}) {
        list.SetViewMode(mode);
        // The facts come from the model through ModelRowSource; cell 0 is the StateIcon column,
        // whose text is the state number.
        RefreshListRow(list, rows, row, true);
        EXPECT_EQ(list.Row(row)->visible, mode == kViewAlarms) << "mode " << mode;
        EXPECT_EQ(list.CellTexts(row)[0], "1");
    }
}

// Width five, right-aligned: 7 gets four leading blanks, and -3 gets three because the sign
// counts; six digits stay whole.
TEST(RowCells, RepeatedIsPaddedToFiveAndNeverCut) {
    EXPECT_EQ(RepeatedText(7), "    7");
    EXPECT_EQ(RepeatedText(0), "    0");
    EXPECT_EQ(RepeatedText(12345), "12345");
    EXPECT_EQ(RepeatedText(123456), "123456");
    EXPECT_EQ(RepeatedText(-3), "   -3");
}

// States 1 and 3 are the unacknowledged ones, so the name is withheld only there.
TEST(RowCells, AckedByIsEmptyUntilAcknowledged) {
    EXPECT_EQ(AckedByText(1, "anna"), "");
    EXPECT_EQ(AckedByText(3, "anna"), "");
    EXPECT_EQ(AckedByText(2, "anna"), "anna");
    EXPECT_EQ(AckedByText(0, "anna"), "anna");
    EXPECT_EQ(AckedByText(4, "anna"), "anna");
}

// The last cell also gets its TAB, so {"c", ""} gives "c", TAB, TAB, CR LF, and an empty row is a
// bare CR LF.
TEST(CopyText, TabAfterEveryCellAndCrLfAfterEachRow) {
    std::string out;
    AppendCopyLine(out, {"a", "b"});
    AppendCopyLine(out, {"c", ""});
    AppendCopyLine(out, {});
    EXPECT_EQ(out, "a\tb\t\r\nc\t\t\r\n\r\n");
}

// Each panel puts its count after a fixed label; the print title names the filter field and
// condition only when its first argument is true.
TEST(StatusTexts, PanelsAndPrintTitle) {
    EXPECT_EQ(ActivePanelText(12), "Aktiva larm: 12");
    EXPECT_EQ(UnackedPanelText(0), "Okvitterade larm: 0");
    EXPECT_EQ(PrintTitle(false, "Tag", "x"), "SCADA Alarm List");
    EXPECT_EQ(PrintTitle(true, "Tag", "L1*"), "SCADA Alarm List (filter f\xE4lt: Tag, filter villkor: L1*)");
}

TEST(HalfSecondBlink, RedOnlyInOnePhaseWhileDisconnectedWithBehaviour2) {
    const Colour normal = MakeColour(1, 2, 3);
    // Only the first flag false, the second true and behaviour 2 give red; any other combination
    // keeps the given colour.
    EXPECT_EQ(HalfSecondBackground(false, true, 2, normal), kDisconnectedRed);
    EXPECT_EQ(HalfSecondBackground(false, false, 2, normal), normal);
    EXPECT_EQ(HalfSecondBackground(true, true, 2, normal), normal);
    EXPECT_EQ(HalfSecondBackground(false, true, 0, normal), normal);
    HalfSecond h;
    int steps = 0;
    // Forty advances of 50 ms make 2000 ms, which at one step per 500 ms yields four steps; Flip
    // starts the next phase after each one.
    for (int i = 0; i < 40; ++i)
        if (h.Advance(50)) {
            ++steps;
            h.Flip();
        }
    EXPECT_EQ(steps, 4) << "a step every 500 ms";
}

// A list built from settings, with a field text that names key and handle.
class AlarmListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seven columns: Repeated and Category are centred, "Nonsense" is no known key, and the
        // ActiveUnAcked state gets a red background, icon 2 and one colour rule.
        values[{"General", "Columns"}] = "StateIcon,Tag,AckedBy,Repeated,Category,Nonsense,CategoryRaw";
        values[{"ColumnText", "Tag"}] = "Taggnamn";
        values[{"ColumnWidth_ListView", "Tag"}] = "3000";
        values[{"State_ActiveUnAcked", "ColorBgRed"}] = "200";
        values[{"State_ActiveUnAcked", "StateIcon"}] = "2";
        values[{"State_ActiveUnAcked", "UserColor0"}] = "x|P*|*|*||||1,2,3|4,5,6";
        styles.Load(Lookup(), 20, "");
        list.SetStyles(&styles);
        list.BuildColumns(Lookup());
    }
    SettingLookup Lookup() { return values.Lookup(); }
    void Refresh(int32_t row, const RowFacts& f) {
        // The field text names the key number and the tag, so an expected cell shows which key
        // produced it.
        list.RefreshRow(row, f, true, [&](int key) { return "k" + std::to_string(key) + "/" + std::string(f.tag); });
    }
    testing_support::FakeSettings values;
    testing_support::TempFolder folder;
    // Points the user's store at the temporary folder, so SaveColumnWidths writes outside the real
    // configuration.
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    StateStyles styles;
    AlarmList list;
};

TEST_F(AlarmListTest, ColumnsFromSettings) {
    const auto& c = list.Columns();
    // Indexes: 1 Tag (caption and width from settings), 3 Repeated and 4 Category (centred), 5
    // unknown (-1), 6 CategoryRaw (key number 12).
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[1].caption, "Taggnamn");
    EXPECT_EQ(c[0].caption, "StateIcon") << "the caption defaults to the key";
    EXPECT_EQ(c[1].widthTwips, 3000);
    EXPECT_EQ(c[0].widthTwips, 1000);
    EXPECT_TRUE(c[3].centred);
    EXPECT_TRUE(c[4].centred);
    EXPECT_FALSE(c[1].centred);
    EXPECT_EQ(c[5].keyNumber, -1);
    EXPECT_EQ(c[6].keyNumber, 12);
}

// Unit input: Columns "Tag, ,Category," with SortKey "2": the empty item is a column of
// its own, so Category keeps position 2 and the sort stored by position sorts by it; the
// trailing comma adds no column.
TEST_F(AlarmListTest, AnEmptyItemInColumnsKeepsThePlacesOfTheLaterColumnsAndOfTheSort) {
    values[{"General", "Columns"}] = "Tag, ,Category,";
    values[{"General", "SortKey"}] = "2";
    values[{"General", "SortOrder"}] = "-1";
    values[{"General", "Sorted"}] = "-1";
    values[{"General", "SortResetAtReload"}] = "-1";
    list.BuildColumns(Lookup());
    const auto& c = list.Columns();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].key, "");
    EXPECT_EQ(c[1].caption, "");
    EXPECT_EQ(c[1].keyNumber, -1);
    EXPECT_EQ(c[2].keyNumber, Field_Category);
    ListSort sort;
    // Initial gets the column count, 3, and turns the stored SortKey position 2 into a sort on the
    // Category column.
    const std::vector<SortColumn> initial = sort.Initial(LoadListViewSettings(Lookup()), {}, static_cast<int>(c.size()));
    ASSERT_EQ(initial.size(), 1u);
    EXPECT_EQ(c[static_cast<size_t>(initial[0].column)].key, "Category");
    // Widths are stored under column keys by position, so the third width, 2500, goes to Category.
    list.SaveColumnWidths({1500, 2000, 2500});
    EXPECT_EQ(store::GetSetting("AlarmListView", "ColumnWidth_ListView", "Category", ""), "2500");
}

TEST_F(AlarmListTest, SavedWidthsWinAndAreStoredInTwips) {
    // Widths are saved by position under their column keys, and a fresh list then takes them over
    // the settings' 3000 for Tag.
    list.SaveColumnWidths({111, 2222, 333, 444, 555, 666, 777});
    AlarmList again;
    again.BuildColumns(Lookup());
    EXPECT_EQ(again.Columns()[1].widthTwips, 2222);
    EXPECT_EQ(again.Columns()[6].widthTwips, 777);
    EXPECT_EQ(store::GetSetting("AlarmListView", "ColumnWidth_ListView", "Tag", ""), "2222");
}

TEST_F(AlarmListTest, CellsColoursAndIcon) {
    int32_t row = list.AppendRow(1, 0x01000001);
    RowFacts f = Alarm(1, 300);
    f.tag = "Q1";
    f.lastAckedBy = "anna";
    f.repeated = 123456;
    // Category 300 is shown through field key 8, AckedBy is empty because state 1 is
    // unacknowledged, and the unknown column stays empty.
    Refresh(row, f);
    const ListRow& r = *list.Row(row);
    EXPECT_TRUE(r.visible);
    EXPECT_EQ(list.CellTexts(row),
              (std::vector<std::string>{"1", "k5/Q1", "", "123456", "k8/Q1", "", "k12/Q1"}));
    EXPECT_EQ(r.back, MakeColour(200, 0, 0));
    // The settings give StateIcon 2, and the row keeps 2 - 1 = 1.
    EXPECT_EQ(r.icon, 1) << "image number - 1";
    EXPECT_FALSE(r.ruleColoured);

    f.tag = "P7";
    Refresh(row, f);
    EXPECT_FALSE(list.Row(row)->ruleColoured) << "rules see the raw category: 300 is none";
    f.categoryRaw = 3;
    Refresh(row, f);
    // Tag P7 with raw category 3 matches the rule, whose two colour fields replace the state's
    // fore and back colours.
    EXPECT_TRUE(list.Row(row)->ruleColoured);
    EXPECT_EQ(list.Row(row)->fore, MakeColour(1, 2, 3));
    EXPECT_EQ(list.Row(row)->back, MakeColour(4, 5, 6));
}

TEST_F(AlarmListTest, ChangesNameRowsOnceAndVisibilityOnlyWhenItChanged) {
    int32_t a = list.AppendRow(1, 1);
    int32_t b = list.AppendRow(2, 2);
    Refresh(a, Alarm(1));
    Refresh(b, Alarm(0));
    // Row a (state 1) shows in the alarm view and row b (state 0) does not, so one row is visible
    // and both appends are reported.
    ListChanges first = list.TakeChanges();
    EXPECT_TRUE(first.visibility);
    EXPECT_TRUE(first.rowsAppended);
    EXPECT_EQ(list.VisibleCount(), 1u);

    Refresh(a, Alarm(2));
    Refresh(a, Alarm(2));
    ListChanges second = list.TakeChanges();
    EXPECT_FALSE(second.visibility) << "1 → 2 keeps the row visible";
    // Two refreshes of the same row list it once, because m_rowMarked keeps it from being added
    // again.
    EXPECT_EQ(second.rows, std::vector<int32_t>{a});
    EXPECT_TRUE(second.columns[0]) << "the state column changed";
    EXPECT_FALSE(second.columns[1]);

    Refresh(b, Alarm(0));
    // Refreshing with the same facts leaves texts, colours and visibility unchanged, so nothing is
    // recorded.
    EXPECT_FALSE(list.TakeChanges().Any()) << "an unchanged row is no change";
}

TEST_F(AlarmListTest, SortsNumbersAsNumbers) {
    int32_t a = list.AppendRow(1, 1);
    int32_t b = list.AppendRow(2, 2);
    RowFacts fa = Alarm(1, 9), fb = Alarm(1, 10);
    fa.repeated = 100;
    fb.repeated = 20;
    Refresh(a, fa);
    Refresh(b, fb);
    // Column 3 is Repeated, a numeric key, so its sort values compare as numbers: 20 sorts before
    // 100.
    EXPECT_TRUE(list.Less(b, a, 3)) << "20 before 100";
    EXPECT_FALSE(list.Less(a, b, 3));
}

}  // namespace
