/*
 * Tests AlarmModel only through its public calls, using a fixture that owns a SettingsTexts and a
 * model bound to it. SetTexts must run before alarms are applied, because it installs the tidied
 * texts, makes the model drop its looked-up texts and hands it a freshly loaded TimeDisplay. Block
 * builds one full record with fixed values, so each test changes only the handle, tag and state,
 * or the one field it overrides. The checks cover text lookup order, millisecond rules, a known
 * handle keeping its tag and row, the state counters, the disable end, the thirty field texts,
 * tree-link choice and the welcome's sources.
 */
#include "client/core/alarm_model.h"

#include <gtest/gtest.h>

#include "client/core/field_keys.h"
#include "client/core/host_filters.h"

namespace alarmcore {
namespace {

// The times carry separate millisecond parts, so a test can see whether a rule shows them:
// ActiveMillisecond 5 shows as ".005" and 250 as ".250".
protocol::ObjectBlock Block(int32_t handle, const std::string& tag, int32_t state) {
    protocol::ObjectBlock b;
    b.Handle = handle;
    b.Version = 3;
    b.Tag = tag;
    b.Name = "Pump 7";
    b.Description = "Motor \xF6verhettad";
    b.SmallComment = "checked";
    b.Help = "Page7";
    b.SumState = "on";
    b.Area = 12;
    b.Category = 4;
    b.Privilege = 1;
    b.SCADAHandle = 99;
    for (int i = 0; i < 8; ++i) b.Custom[i] = "c" + std::to_string(i + 1);
    b.PagingGrp = "pg";
    b.Status.ActiveTime = 1700000000;
    b.Status.ActiveMillisecond = 5;
    b.Status.InActiveTime = 1700000100;
    b.Status.InActiveMillisecond = 250;
    b.Status.AckedTime = 1700000050;
    b.Status.LastAckedBy = "anna";
    b.Status.RepeatedSinceLastAck = 2;
    b.Status.State = state;
    b.Status.Paging = 8;
    b.Status.LastEventTime = 1700000100;
    b.Status.LastEventMillisecond = 250;
    return b;
}

class AlarmModelTest : public ::testing::Test {
protected:
    // Order matters here: the texts are set first, then SettingsChanged drops stale lookups, then
    // the display is loaded from the new texts and copied into the model.
    void SetTexts(const std::string& base, const std::string& primary, const std::string& areas = "") {
        texts_.text[SettingsTexts::kBase] = TidySettingsText(base);
        texts_.text[SettingsTexts::kPrimary] = TidySettingsText(primary);
        texts_.text[SettingsTexts::kAreas] = TidySettingsText(areas);
        model_.SettingsChanged();
        TimeDisplay display;
        display.Load(texts_);
        model_.SetTimeDisplay(display);
    }
    // Apply drops the added flag; a test that checks it calls ApplyFullRecord itself.
    cAlarm& Apply(const protocol::ObjectBlock& b) {
        bool added = false;
        return model_.ApplyFullRecord(b, added);
    }

    SettingsTexts texts_;
    // The model is declared after texts_ so that the referenced texts are built first, since
    // members are initialised in declaration order.
    AlarmModel model_{texts_};
};

TEST_F(AlarmModelTest, FullRecordFillsEveryMemberAndItsTexts) {
    // Base gives category 4 and area 12 texts that the primary and area texts override;
    // ViewOnMilliseconds=-1 turns the "on" rule on and leaves the "off" rule off.
    SetTexts("[Category]\n4=Base four\n[Area]\n12=Base area\n[General]\nViewOnMilliseconds=-1\n",
             "[Category]\n4=Larm A\n", "[Area]\n12=Pumphus\n");
    // (2 << 24) | 17 is 33554449; its high byte names source 2, as m_AlarmSourceIndex shows.
    cAlarm& a = Apply(Block((2 << 24) | 17, "P1.PUMP7", 3));
    EXPECT_EQ(a.m_Handle, (2 << 24) | 17);
    EXPECT_EQ(a.m_AlarmSourceIndex, 2);
    EXPECT_EQ(a.m_Tag, "P1.PUMP7");
    EXPECT_EQ(a.m_Description, "Motor \xF6verhettad");
    EXPECT_EQ(a.m_CategoryAsText, "Larm A");  // primary over base
    EXPECT_EQ(a.m_AreaAsText, "Pumphus");     // Areas.ini over base
    EXPECT_EQ(a.m_ActiveTime, "2023-11-14 22:13:20.005");  // "on" rule
    EXPECT_EQ(a.m_InActiveTime, "2023-11-14 22:15:00");    // "off" rule not set
    EXPECT_EQ(a.m_LastEventTime, "2023-11-14 22:15:00.250");
    EXPECT_EQ(a.m_AckedTime, "2023-11-14 22:14:10");
    EXPECT_EQ(a.m_DisabledTime, "");
    EXPECT_EQ(a.m_Status, 3);
    EXPECT_EQ(a.m_RecordIndex, 0);
    EXPECT_EQ(a.GetCustom(7), "c8");
    // Only the key of the whole handle finds the alarm: "17K" uses just the low bits, and "x" is
    // not a key at all.
    EXPECT_EQ(model_.FindByKey(AlarmKey((2 << 24) | 17)), &a);
    EXPECT_EQ(model_.FindByKey("17K"), nullptr);
    EXPECT_EQ(model_.FindByKey("x"), nullptr);
}

TEST_F(AlarmModelTest, MillisecondsByCategory) {
    // "1-3, 4" gives a range and a single category; category 4 is flagged, so only the inactive
    // time gets ".250".
    SetTexts("[General]\nViewOffMillisecondsCategory=1-3, 4\n", "");
    cAlarm& a = Apply(Block(1, "T", 3));
    EXPECT_EQ(a.m_ActiveTime, "2023-11-14 22:13:20");
    EXPECT_EQ(a.m_InActiveTime, "2023-11-14 22:15:00.250");
    protocol::ObjectBlock other = Block(2, "U", 3);
    other.Category = 300;  // outside the flag table
    EXPECT_EQ(Apply(other).m_InActiveTime, "2023-11-14 22:15:00");
}

// A second full record for handle 1 updates the name but keeps the tag "FIRST", row 0 and the size
// of 2.
TEST_F(AlarmModelTest, KnownHandleKeepsItsTagAndItsPlace) {
    SetTexts("", "");
    Apply(Block(1, "FIRST", 1));
    Apply(Block(2, "SECOND", 1));
    protocol::ObjectBlock again = Block(1, "RENAMED", 2);
    again.Name = "new name";
    // added starts true so the test can see ApplyFullRecord set it to false.
    bool added = true;
    cAlarm& a = model_.ApplyFullRecord(again, added);
    EXPECT_FALSE(added);
    EXPECT_EQ(a.m_Tag, "FIRST");
    EXPECT_EQ(a.m_Name, "new name");
    EXPECT_EQ(a.m_RecordIndex, 0);
    EXPECT_EQ(&model_.At(0), &a);
    EXPECT_EQ(model_.Size(), 2u);
}

TEST_F(AlarmModelTest, StatusOfAnUnknownHandleIsIgnored) {
    SetTexts("", "");
    EXPECT_EQ(model_.ApplyStatus(5, Block(5, "X", 1).Status), nullptr);
    EXPECT_EQ(model_.Size(), 0u);
}

// States 1 to 4 give active = [1]+[2] = 2 and unacked = [1]+[3] = 2; moving handle 1 from 1 to 2
// leaves active at 2 and drops unacked to 1.
TEST_F(AlarmModelTest, CountersFollowEveryChangeAndRemoval) {
    SetTexts("", "");
    Apply(Block(1, "A", 1));
    Apply(Block(2, "B", 2));
    Apply(Block(3, "C", 3));
    Apply(Block(4, "D", 4));
    EXPECT_EQ(model_.ActiveCount(), 2);
    EXPECT_EQ(model_.UnackedCount(), 2);
    protocol::StatusBlock s = Block(1, "A", 2).Status;
    model_.ApplyStatus(1, s);  // acknowledged
    EXPECT_EQ(model_.ActiveCount(), 2);
    EXPECT_EQ(model_.UnackedCount(), 1);
    s.State = kStateRemoved;
    model_.ApplyStatus(2, s);
    EXPECT_TRUE(model_.Find(2)->m_IsDeleted);
    EXPECT_EQ(model_.ActiveCount(), 1);
    // Handle 3 keeps state 3, so unacked stays at 1.
    s.State = 9;  // not a state: nothing counted
    model_.ApplyStatus(3, s);
    EXPECT_EQ(model_.UnackedCount(), 1);
    const int32_t active = model_.ActiveCount(), unacked = model_.UnackedCount();
    // Recount over every alarm must agree with the counts kept step by step.
    model_.Recount();
    EXPECT_EQ(model_.ActiveCount(), active);
    EXPECT_EQ(model_.UnackedCount(), unacked);
    model_.Clear();
    EXPECT_EQ(model_.ActiveCount(), 0);
    EXPECT_EQ(model_.Size(), 0u);
    EXPECT_EQ(model_.Find(1), nullptr);
}

// The same block applied again with state 0 loses the disable end it had while in state 4.
TEST_F(AlarmModelTest, DisabledExpiryShownOnlyWhileDisabled) {
    SetTexts("", "");
    protocol::ObjectBlock b = Block(1, "A", 4);
    b.Status.DisabledExpireTime = 1700003600;
    EXPECT_FALSE(Apply(b).m_DisabledExpireTime.empty());
    b.Status.State = 0;
    EXPECT_TRUE(Apply(b).m_DisabledExpireTime.empty());
}

TEST_F(AlarmModelTest, FieldTextsOfAllThirtyKeys) {
    // Three sources are needed so that the alarm's source 2 ("Line") supplies the source name and
    // description fields.
    SetTexts("[StateText]\n3=Ej kvitterad\n[Category]\n4=Larm A\n", "");
    HostFilters filters;
    model_.RebuildSources({{"System", "sys", 0, true, true}, {"Plant", "The plant", 1, true, true},
                           {"Line", "Line two", 2, true, true}},
                          filters);
    cAlarm& a = Apply(Block((2 << 24) | 17, "P1.PUMP7", 3));
    // Indexed by field key: key 8 gives the category text "Larm A", while key 12 gives the raw
    // category "4".
    const char* expected[kFieldKeyCount] = {
        "3", "Ej kvitterad", "2023-11-14 22:13:20", "2023-11-14 22:15:00", "2023-11-14 22:14:10",
        "P1.PUMP7", "Pump 7", "Motor \xF6verhettad", "Larm A", "12", "anna", "2", "4", "12", "99",
        "Page7", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "8", "pg", "Line", "Line two",
        "2023-11-14 22:15:00", "checked"};
    for (int key = 0; key < kFieldKeyCount; ++key) {
        EXPECT_EQ(model_.FieldText(a, key), expected[key]) << kFieldKeyNames[static_cast<size_t>(key)];
    }
    EXPECT_EQ(model_.FieldText(a, 30), "");
    EXPECT_EQ(model_.FieldText(a, -1), "");
    // An emptied category text is looked up again.
    a.m_CategoryAsText.clear();
    EXPECT_EQ(model_.FieldText(a, Field_Category), "Larm A");
    EXPECT_EQ(a.m_CategoryAsText, "Larm A");
}

// With no category text in any section, the number itself is shown.
TEST_F(AlarmModelTest, MissingCategoryGivesTheNumber) {
    SetTexts("", "");
    EXPECT_EQ(Apply(Block(1, "A", 1)).m_CategoryAsText, "4");
}

TEST_F(AlarmModelTest, TreeLinkChosenFromTheLastAndCountedPerState) {
    SetTexts("", "");
    // The links are tried from the last, so "P1.PUMP" is tried before "P1,P2"; "p1.pump7" matches
    // despite its case, "P1.VALVE" falls back to the plant link and "Q9" gets no link.
    cTreeViewLink plant("P1,P2"), pumps("P1.PUMP");
    model_.SetTreeLinks({&plant, &pumps});
    cAlarm& pump = Apply(Block(1, "p1.pump7", 1));
    cAlarm& valve = Apply(Block(2, "P1.VALVE", 2));
    cAlarm& other = Apply(Block(3, "Q9", 2));
    EXPECT_EQ(pump.m_ListViewItemLink, &pumps);
    EXPECT_EQ(valve.m_ListViewItemLink, &plant);
    EXPECT_EQ(other.m_ListViewItemLink, nullptr);
    EXPECT_EQ(pumps.Count(1), 1);
    // The state change moves the pump's count on its link from state 1 to state 2, and Clear later
    // zeroes both links.
    model_.ApplyStatus(1, Block(1, "", 2).Status);
    EXPECT_EQ(pumps.Count(1), 0);
    EXPECT_EQ(pumps.Count(2), 1);
    model_.Clear();
    EXPECT_EQ(pumps.Count(2), 0);
    EXPECT_EQ(plant.Count(2), 0);
}

TEST_F(AlarmModelTest, SourcesFromTheWelcome) {
    HostFilters filters;
    // "L*" names Line and Lost, so Plant is left out while System, as source 0, is kept.
    filters.SetAlarmSourceFilter("L*");
    model_.RebuildSources({{"System", "", 0, true, true},
                           {"Plant", "", 1, false, true},
                           {"Line", "", 2, true, false},
                           {"Lost", "", 200, true, true}},  // no such index: a placeholder
                          filters);
    ASSERT_EQ(model_.Sources().size(), 4u);
    EXPECT_TRUE(model_.Sources()[3].m_Placeholder);
    EXPECT_FALSE(model_.Sources()[3].m_IsIncludedInAlarmSourceFilter) << "although L* names it";
    EXPECT_TRUE(model_.Sources()[0].m_IsIncludedInAlarmSourceFilter);  // source 0 always
    EXPECT_FALSE(model_.Sources()[1].m_IsIncludedInAlarmSourceFilter);
    EXPECT_TRUE(model_.Sources()[2].m_IsIncludedInAlarmSourceFilter);
    // The prefix is the index shifted into the high byte: 2 << 24 = 33554432.
    EXPECT_EQ(model_.Sources()[2].m_HandlePrefix, 2 << 24);
    EXPECT_FALSE(model_.Sources()[1].m_Enabled);
    EXPECT_TRUE(model_.ApplySourceStatus(1, true, false));
    EXPECT_TRUE(model_.Sources()[1].m_Enabled);
    EXPECT_FALSE(model_.Sources()[1].m_UpAndRunning);
    // Position 3 holds the placeholder, 4 lies past the list and -1 is negative, so each gives
    // false.
    EXPECT_FALSE(model_.ApplySourceStatus(3, true, true)) << "the placeholder";
    EXPECT_FALSE(model_.ApplySourceStatus(4, true, true));
    EXPECT_FALSE(model_.ApplySourceStatus(-1, true, true));
    // Plant (stopped) is filtered out: of the included System and Line, Line is stopped.
    EXPECT_EQ(model_.CountIncludedSources().all, 2);
    EXPECT_EQ(model_.CountIncludedSources().healthy, 1);
    // A source counts as healthy only when it is both running and enabled, so Line reaches 2 only
    // after the last call.
    model_.ApplySourceStatus(2, false, true);  // running, but disabled
    EXPECT_EQ(model_.CountIncludedSources().healthy, 1);
    model_.ApplySourceStatus(2, true, true);
    EXPECT_EQ(model_.CountIncludedSources().healthy, 2);

    // SetTexts leaves the sources alone, so the list built above still stands.
    SetTexts("", "");
    // Handle 9 << 24 names source 9, beyond the four entries, so it has no source and no source
    // name.
    cAlarm& orphan = Apply(Block(9 << 24, "X", 1));  // its source is not in the list
    EXPECT_EQ(model_.SourceOf(orphan), nullptr);
    EXPECT_FALSE(model_.SourceShows(orphan));
    EXPECT_EQ(model_.FieldText(orphan, Field_AlarmSourceName), "");
}

}  // namespace
}  // namespace alarmcore
