/*
 * Tests the operator filter and the pieces around it. The first part covers the pattern rules,
 * parsing of filter definitions, field positions, and the filtering row source over a map-backed
 * fake. The next part covers shortcut buttons: reading their entries, parsing their parameters,
 * and showing sources by list. The last part covers the alarm source menu: converting between ids
 * and indexes, the indicator's caption, icon and check mark, and the count of running sources.
 */
#include "client/core/operator_filter.h"

#include <gtest/gtest.h>

#include <map>

#include "client/core/alarm_source_menu.h"
#include "client/core/filter_shortcuts.h"
#include "client/core/field_keys.h"

namespace alarmcore {
namespace {

// === The filter test ====================================================================

TEST(OperatorFilter, ItemsArePrefixPatternsAndAnEmptyItemEndsTheList) {
    struct Case {
        const char* expression;
        const char* text;
        bool passes;
    };
    // Patterns are anchored at the start, so "O0902*GT81" fails on "X-O0902-GT81" while a leading
    // "*" matches anywhere. "A,,B" drops B because of the empty item, and a blank box passes even
    // an empty text.
    const Case cases[] = {
        {"O0902*GT81", "O0902-X-GT81-1", true},
        {"O0902*GT81", "X-O0902-GT81", false},
        {"o0902", "O0902-P1", true},     // both sides upper-cased
        {"A, B", "Bravo", true},
        {"A,,B", "Bravo", false},        // items after an empty one are never looked at
        {"A,,B", "Alfa", true},
        {"A?C", "ABCD", true},           // the appended "*" makes it a prefix pattern
        {"*AB", "XABYAB", true},
        {"", "anything", true},          // a blank box reads as "*"
        {"   ", "", true},
        {"\xE5s", "\xC5SEN", true},      // Swedish letters know their capitals
    };
    for (const Case& c : cases) {
        OperatorFilter f;
        // The field is 1-based, so Field_Tag + 1 selects the tag column.
        f.Set(true, Field_Tag + 1, c.expression);
        EXPECT_EQ(f.Passes(c.text), c.passes) << c.expression << " / " << c.text;
    }
}

TEST(OperatorFilter, FieldZeroOrLessPassesNothing) {
    // Even the catch-all "*" fails when the field is 0 or negative.
    for (int field : {0, -3}) {
        OperatorFilter f;
        f.Set(true, field, "*");
        EXPECT_FALSE(f.Passes("A")) << field;
    }
}

TEST(OperatorFilter, DefinitionsKeepTheExpressionAsTypedAndReadItBackTrimmed) {
    // The definition keeps the blanks as typed. Reading it back trims them, as the second case
    // shows.
    EXPECT_EQ(MakeFilterDefinition(6, " K1* "), "6= K1* ");
    struct Case {
        const char* definition;
        int field;
        const char* expression;
    };
    const Case cases[] = {
        {"6=O0902*GT81", 6, "O0902*GT81"},
        {"6= K1* ", 6, "K1*"},
        {"10=1=ignored", 10, "1"},
        {"Tag=K1", 0, "K1"},       // a field that is no number hides every row
        {"7", 7, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        FilterDefinition d = ParseFilterDefinition(c.definition);
        EXPECT_EQ(d.field, c.field) << c.definition;
        EXPECT_EQ(d.expression, c.expression) << c.definition;
    }
}

TEST(OperatorFilter, FieldPositionsFollowTheThirtyKeys) {
    // StateIcon is position 1, Tag is position 6 and SmallComment is position 30. "tag" is found
    // only when case is ignored.
    EXPECT_EQ(FilterFieldPosition("StateIcon", false), 1);
    EXPECT_EQ(FilterFieldPosition("Tag", false), 6);
    EXPECT_EQ(FilterFieldPosition("SmallComment", false), 30);
    EXPECT_EQ(FilterFieldPosition("tag", false), 0);
    EXPECT_EQ(FilterFieldPosition("tag", true), 6);
    EXPECT_EQ(FilterFieldPosition("Nothing", true), 0);
}

// A row source of a few alarms with their field texts.
class FakeRows : public ListRowSource {
public:
    // The tag column returns the stored tag, and every other key returns "field<k>". at() throws
    // for a position that is not in the map.
    std::map<int32_t, std::pair<RowFacts, std::string>> alarms;  // facts, tag
    RowFacts Facts(int32_t p) override { return alarms.at(p).first; }
    std::string FieldText(int32_t p, int key) override {
        return key == Field_Tag ? alarms.at(p).second : "field" + std::to_string(key);
    }
};

TEST(OperatorFilterSource, TheFilterDecidesOnlyWhileActive) {
    FakeRows rows;
    rows.alarms[1] = {RowFacts{}, "K1.P1"};
    rows.alarms[2] = {RowFacts{}, "K2.P1"};
    OperatorFilter filter;
    OperatorFilterSource source(rows, filter);
    // While the filter is inactive, row 2 passes even though its tag does not match "K1".
    filter.Set(false, Field_Tag + 1, "K1");
    EXPECT_TRUE(source.Facts(2).passesOperatorFilter);
    filter.Set(true, Field_Tag + 1, "K1");
    EXPECT_TRUE(source.Facts(1).passesOperatorFilter);
    EXPECT_FALSE(source.Facts(2).passesOperatorFilter);
    // FieldText goes straight to the wrapped rows, unaffected by the filter.
    EXPECT_EQ(source.FieldText(2, Field_Tag), "K2.P1");
}

// The list shows the repeat count right-aligned in five characters; the operator types the
// number he reads.
TEST(OperatorFilterSource, APaddedNumberColumnIsTestedWithoutItsPadding) {
    FakeRows rows;
    RowFacts seven;
    seven.repeated = 7;
    RowFacts seventy;
    seventy.repeated = 71;
    rows.alarms[1] = {seven, "A"};
    rows.alarms[2] = {seventy, "B"};
    OperatorFilter filter;
    OperatorFilterSource source(rows, filter);
    // The repeat count is tested as "7" or "71", without its padding. "7" matches both rows, and
    // "71" rejects the row with 7.
    filter.Set(true, Field_Repeated + 1, "7");
    EXPECT_TRUE(source.Facts(1).passesOperatorFilter);
    EXPECT_TRUE(source.Facts(2).passesOperatorFilter);  // "7" is a prefix of "71"
    filter.Set(true, Field_Repeated + 1, "71");
    EXPECT_FALSE(source.Facts(1).passesOperatorFilter);
}

TEST(OperatorFilterSource, StateAndAckedByAreTestedAsTheCellsShowThem) {
    FakeRows rows;
    RowFacts unacked;
    unacked.state = 1;
    unacked.lastAckedBy = "anna";
    RowFacts outOfRange;
    outOfRange.state = 7;
    rows.alarms[1] = {unacked, "A"};
    rows.alarms[2] = {outOfRange, "B"};
    OperatorFilter filter;
    OperatorFilterSource source(rows, filter);
    filter.Set(true, Field_AckedBy + 1, "anna");
    // Row 1 has a last acknowledger but state 1, and its acknowledged-by cell tests as empty, so
    // "anna" fails.
    EXPECT_FALSE(source.Facts(1).passesOperatorFilter) << "not acknowledged yet: the cell is empty";
    filter.Set(true, Field_StateIcon + 1, "0");
    // State 7 is tested as "0", so the pattern "0" matches it.
    EXPECT_TRUE(source.Facts(2).passesOperatorFilter) << "a state outside 0 to 4 shows as 0";
}

// === Shortcut buttons ===================================================================

TEST(FilterShortcuts, EntriesGiveCaptionTooltipAndParameterUntilTheFirstEmptyOne) {
    std::vector<std::string> entries = {"Linje 1,Larm fr\xE5n linje 1=FILTER:Tag=L1.*:", ";comment",
                                        "Bara text", "A,B,C=  x  ", "", "After=FILTER:Tag=X:"};
    // The ";comment" entry is skipped, and reading stops at the empty entry, which leaves 3
    // shortcuts. The caption is the text before the first comma and the tooltip the part after it,
    // so "A,B,C" gives tooltip "B". The parameter comes after the "=", trimmed, and is empty when
    // there is no "=".
    std::vector<FilterShortcut> s = ReadFilterShortcuts(entries);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].caption, "Linje 1");
    EXPECT_EQ(s[0].tooltip, "Larm fr\xE5n linje 1");
    EXPECT_EQ(s[0].parameter, "FILTER:Tag=L1.*:");
    EXPECT_EQ(s[1].caption, "Bara text");
    EXPECT_EQ(s[1].parameter, "");
    EXPECT_EQ(s[2].tooltip, "B");
    EXPECT_EQ(s[2].parameter, "x");

    std::vector<std::string> many(30, "X=FILTER:Tag=X:");
    // Of 30 entries, only 20 are read.
    EXPECT_EQ(ReadFilterShortcuts(many).size(), 20u);
}

TEST(FilterShortcuts, ParametersNameTheFieldWithoutRegardToCase) {
    // The prefix and the key are matched regardless of case. The expression ends at the next ":",
    // and the sources after it are trimmed.
    ShortcutAction a = ParseShortcutParameter("filter:tag=K1*:*");
    EXPECT_TRUE(a.isFilter);
    EXPECT_EQ(a.field, 6);
    EXPECT_EQ(a.expression, "K1*");
    EXPECT_EQ(a.sources, "*");
    a = ParseShortcutParameter("FILTER:Nothing=K1: SrcA, SrcB ");
    // An unknown key gives field 0.
    EXPECT_EQ(a.field, 0) << "an unknown key leaves the operator filter alone";
    EXPECT_EQ(a.sources, "SrcA, SrcB");
    // A parameter without the filter prefix is not a filter action.
    EXPECT_FALSE(ParseShortcutParameter("PAGE:x").isFilter);
}

// Each source built here is included in the source filter, and all its other fields keep their
// defaults.
std::vector<cAlarmSource> Sources(std::initializer_list<const char*> names) {
    std::vector<cAlarmSource> out;
    for (const char* n : names) {
        cAlarmSource s;
        s.m_Name = n;
        s.m_IsIncludedInAlarmSourceFilter = true;
        out.push_back(s);
    }
    return out;
}

TEST(FilterShortcuts, SourcesAreShownByListOrAllAtOnce) {
    std::vector<cAlarmSource> all = Sources({"System", "SrcA", "SrcB", "SrcC"});
    // An empty list returns false. Names are matched regardless of case, and source 0 stays
    // visible even though it is not named.
    EXPECT_FALSE(ApplyShortcutSources("", all));
    EXPECT_TRUE(ApplyShortcutSources("srca, SRCB", all));
    EXPECT_TRUE(all[0].m_Visible) << "source 0 is never hidden";
    EXPECT_TRUE(all[1].m_Visible);
    EXPECT_TRUE(all[2].m_Visible);
    EXPECT_FALSE(all[3].m_Visible);
    all[3].m_IsIncludedInAlarmSourceFilter = false;
    // "*" returns false while the hidden SrcC is excluded. Once SrcC is included again, "*"
    // returns true and shows it.
    EXPECT_FALSE(ApplyShortcutSources("*", all)) << "only an included source is shown again";
    all[3].m_IsIncludedInAlarmSourceFilter = true;
    EXPECT_TRUE(ApplyShortcutSources("*", all));
    EXPECT_TRUE(all[3].m_Visible);
}

// === The alarm source menu ==============================================================

TEST(AlarmSourceMenu, IdsAndIndexesGoBothWays) {
    // Ids run from 3001 for source 0. The reverse mapping recovers index 2 from 3023 and index 127
    // from 3001 + 1270 + 3.
    EXPECT_EQ(SourceMenuBaseId(0), 3001);
    EXPECT_EQ(SourceMenuBaseId(2) + kSourceStartStop, 3023);
    EXPECT_EQ(SourceIndexOfMenuId(3023), 2);
    EXPECT_EQ(SourceIndexOfMenuId(3001 + 127 * 10 + 3), 127);
}

TEST(AlarmSourceMenu, TheIndicatorTellsStoppedBeforeHiddenAndBlinksForBoth) {
    std::vector<cAlarmSource> all = Sources({"System", "A"});
    for (auto& s : all) s.m_Enabled = s.m_UpAndRunning = true;
    // When connected with both servers named and every source running and visible, the caption
    // lists the primary and secondary servers and the indicator is unchecked.
    SourceMenuLook look = SourceMenuIndicator(true, "10.0.0.1", "10.0.0.2", all, true);
    EXPECT_EQ(look.caption, "Larmk\xE4llor fr\xE5n server 10.0.0.1 (prim\xE4r)10.0.0.2 (sekund\xE4r)");
    EXPECT_EQ(look.icon, 302);
    EXPECT_FALSE(look.checked);
    // Hiding a source checks the indicator and changes its icon. Stopping a source changes the
    // icon again, even while the source is still hidden.
    all[1].m_Visible = false;
    look = SourceMenuIndicator(true, "h", "", all, true);
    EXPECT_EQ(look.icon, 301);
    EXPECT_TRUE(look.checked);
    all[1].m_Enabled = false;
    EXPECT_EQ(SourceMenuIndicator(true, "h", "", all, false).icon, 123);
    // When not connected, the caption tells that no server is connected and the indicator is
    // checked.
    look = SourceMenuIndicator(false, "", "", all, true);
    EXPECT_EQ(look.caption, "Klaxora server ej ansluten");
    EXPECT_EQ(look.icon, 98);
    EXPECT_TRUE(look.checked);
}

TEST(AlarmSourceMenu, PanelThreeCountsIncludedSourcesThatRun) {
    std::vector<cAlarmSource> all = Sources({"System", "A", "B", "C"});
    all[0].m_Enabled = all[0].m_UpAndRunning = true;
    all[1].m_Enabled = all[1].m_UpAndRunning = true;
    all[2].m_Enabled = true;  // not running
    all[3].m_IsIncludedInAlarmSourceFilter = false;
    // Only included sources count toward the total of 3: System, A and B. Of these, System and A
    // are enabled and running, which gives 2. B is enabled but not running, and C is left out of
    // the total entirely.
    EXPECT_EQ(ActiveSourcesPanelText(CountIncludedSources(all)), "Aktiva Larmk\xE4llor: 2/3");
}

}  // namespace
}  // namespace alarmcore
