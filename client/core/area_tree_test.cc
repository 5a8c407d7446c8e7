/*
 * Tests the area tree: where Build puts each settings line, how a line is parsed, which settings
 * text supplies the section, pruning by the root filter, and how link counters roll up into node
 * states, including through the alarm model. Each case states the tree it expects as one compact
 * string, so a change in placement or pruning shows up as a different shape.
 */
#include "client/core/area_tree.h"

#include <gtest/gtest.h>

#include "client/core/alarm_model.h"
#include "client/core/settings_text.h"

namespace alarmcore {
namespace {

// The tree as "caption(child,child)" in order, for compact expectations.
std::string Shape(const AreaTree& t, int node) {
    // Children whose removed flag is set are skipped, so the string shows only what pruning left;
    // a leaf shows as its caption alone, any other node as "caption(child,child)".
    const AreaTree::Node* n = t.At(node);
    std::string out = n->text;
    std::string children;
    for (int c : n->children) {
        if (t.At(c)->removed) continue;
        children += (children.empty() ? "" : ",") + Shape(t, c);
    }
    return children.empty() ? out : out + "(" + children + ")";
}

std::string Shape(const AreaTree& t) {
    std::string out;
    // Roots() already leaves out removed roots, so a fully pruned or empty tree gives "" and roots
    // are joined by single blanks.
    for (int r : t.Roots()) out += (out.empty() ? "" : " ") + Shape(t, r);
    return out;
}

TEST(AreaTreeBuild, ALineGoesUnderTheNearestNodeAboveWhoseBeginningStartsIt) {
    struct Case {
        std::vector<std::string> lines;
        const char* shape;
    };
    // The cases pin the placement rule: "O0902" lands under "O09" and not "O" because the nearest
    // matching node above wins, "O2X" goes under "O1,O2" through its second beginning, comments
    // and up to four blank lines do not end the walk while five in a row do, and a line without
    // "=" makes no node.
    const Case cases[] = {
        {{"A=One", "B=Two"}, "One Two"},
        {{"O=Site", "O1=First", "O2=Second"}, "Site(First,Second)"},
        {{"O1,O2=Pair", "O2X=Under"}, "Pair(Under)"},
        {{"O=Site", "O09=House 9", "O0902=Room 2", "O10=House 10", "P=Other"},
         "Site(House 9(Room 2),House 10) Other"},
        {{"o=Site", "O1=Lower case matches"}, "Site(Lower case matches)"},
        {{"A=One", "; comment", "! comment", "", "", "A1=Still"}, "One(Still)"},
        {{"A=One", "", "", "", "", "", "B=Never"}, "One"},
        {{"A=One", "A=Again", "A1=Child"}, "One(Child)"},   // a duplicate key adds nothing
        {{"NoCaption"}, ""},
    };
    for (const Case& c : cases) {
        AreaTree t;
        t.Build(c.lines);
        EXPECT_EQ(Shape(t), c.shape) << testing::PrintToString(c.lines);
    }
}

TEST(AreaTreeBuild, KeysAndCaptionsLoseTheirTabsAndKeepInnerBlanks) {
    // TABs inside the key ("O0\t9") vanish, the blanks around the comma stay, and the caption
    // stops at the second "=".
    TreeLine l = ParseTreeLine(" \tO0\t9 , O1\t = \tHus\t 9 = ignored");
    EXPECT_FALSE(l.comment);
    EXPECT_EQ(l.keyList, "O09 , O1");
    EXPECT_EQ(l.caption, "Hus 9");
    EXPECT_TRUE(ParseTreeLine("  ; x").comment);
    AreaTree t;
    t.Build({"\tK1\t=\tOne\t"});
    ASSERT_EQ(t.Nodes().size(), 1u);
    EXPECT_EQ(t.Nodes()[0].key, "KXK1");
    EXPECT_EQ(t.Nodes()[0].text, "One");
}

TEST(AreaTreeBuild, TheSectionComesFromTheFirstTextWhereItIsNotEmpty) {
    SettingsTexts texts;
    // The primary text has the section but nothing in it, so the tree file is used; the expected
    // list ends with an empty entry after the last line end.
    texts.text[SettingsTexts::kPrimary] = "[TreeViewItems]\r\n[General]\r\nX=1\r\n";
    texts.text[SettingsTexts::kTreeViewItems] = "[TreeViewItems]\r\nA=From the tree file\r\n";
    texts.text[SettingsTexts::kBase] = "[TreeViewItems]\r\nB=From the base\r\n";
    EXPECT_EQ(TreeDefinitionEntries(texts), (std::vector<std::string>{"A=From the tree file", ""}));
    // A section holding only a blank line also counts as empty here, so the lookup moves on to the
    // base text.
    texts.text[SettingsTexts::kTreeViewItems] = "[TreeViewItems]\r\n\r\n";
    EXPECT_EQ(TreeDefinitionEntries(texts).front(), "B=From the base");
    // The general rule for other sections stays: an empty section hides the later texts.
    EXPECT_TRUE(Section(texts.Primary(), texts.TreeViewItems(), texts.Base(), "TreeViewItems").empty());
}

TEST(AreaTreePrune, RootsNotNamedByTheFilterGoWithTheirSubtrees) {
    AreaTree t;
    t.Build({"N=Region Nord", "N1=Nord 1", "S=Region Syd", "V=Region V\xE4st", "V1=V\xE4st 1"});
    t.Prune("");
    EXPECT_EQ(Shape(t), "Region Nord(Nord 1) Region Syd Region V\xE4st(V\xE4st 1)");
    // Filter items are trimmed and compared without letter case, so the first two roots stay and
    // the third goes with its child.
    t.Prune(" Region Nord ,region syd");
    EXPECT_EQ(Shape(t), "Region Nord(Nord 1) Region Syd");
    EXPECT_EQ(t.Links().size(), 5u) << "links of removed nodes keep counting until the next build";
    // Link 4 belongs to the child under the pruned root, so it maps to no node.
    EXPECT_EQ(t.NodeOfLink(t.Links()[4]), -1);
    t.Prune("Region Nord,,Region Syd");  // an empty item ends the list
    EXPECT_EQ(Shape(t), "Region Nord(Nord 1)");
    // After the previous prune only the first root remains; it is not named, so it goes and
    // nothing returns.
    t.Prune("Region Syd");
    EXPECT_EQ(Shape(t), "") << "pruning never brings a root back";
}

TEST(AreaTreeRefresh, EachNodeShowsTheMostUrgentStateInAndBelowIt) {
    AreaTree t;
    t.Build({"A=Root", "A1=Child", "A11=Grandchild", "A2=Other child"});
    // Links come in creation order, so link i is node i here: root, child, grandchild, other
    // child.
    std::vector<cTreeViewLink*> links = t.Links();
    links[2]->IncreaseAlarmState(State_ActiveUnAcked);
    links[0]->IncreaseAlarmState(State_Disabled);
    links[3]->IncreaseAlarmState(State_InActiveUnAcked);
    links[3]->IncreaseAlarmState(State_Normal);
    // The grandchild's urgency 1 rolls up through the child to the root, beating the root's own 4;
    // the other child's normal counter does not lower its 3.
    t.Refresh();
    EXPECT_EQ(t.Nodes()[0].state, 1);
    EXPECT_EQ(t.Nodes()[1].state, 1);
    EXPECT_EQ(t.Nodes()[2].state, 1);
    EXPECT_EQ(t.Nodes()[3].state, 3);
    EXPECT_EQ(t.Nodes()[0].ownState, 4);

    // Acknowledged and back to normal: the root shows its own disabled alarm again.
    links[2]->DecreaseAlarmState(State_ActiveUnAcked);
    links[2]->IncreaseAlarmState(State_Normal);
    links[3]->DecreaseAlarmState(State_InActiveUnAcked);
    // With the grandchild and the other child back to 0, the root falls back to its own disabled
    // 4.
    t.Refresh();
    EXPECT_EQ(t.Nodes()[2].state, 0);
    EXPECT_EQ(t.Nodes()[3].state, 0);
    EXPECT_EQ(t.Nodes()[0].state, 4);
}

TEST(AreaTreeRefresh, ANegativeCountCountsAsNotZero) {
    cTreeViewLink link;
    // Decreasing from zero leaves -1, and LinkState treats any non-zero counter as present.
    link.DecreaseAlarmState(State_ActiveAcked);
    EXPECT_EQ(LinkState(link), State_ActiveAcked);
}

// A node over a large plant: 16-bit counters would wrap at 32 768 and show the node normal.
TEST(AreaTreeRefresh, CountersHoldMoreThanSixteenBits) {
    cTreeViewLink link;
    for (int i = 0; i < 70000; ++i) link.IncreaseAlarmState(State_ActiveUnAcked);
    EXPECT_EQ(link.Count(State_ActiveUnAcked), 70000);
    // One alarm is left after 69 999 decreases, so the state must still be 1.
    for (int i = 0; i < 70000 - 1; ++i) link.DecreaseAlarmState(State_ActiveUnAcked);
    EXPECT_EQ(LinkState(link), State_ActiveUnAcked);
}

TEST(AreaTreeRefresh, TheModelCountsEveryAlarmAtTheLastMatchingLink) {
    SettingsTexts texts;
    AlarmModel model(texts);
    AreaTree t;
    // An alarm tagged "L1.P101" matches both "L1." and "L1.P"; the model takes the last link, node
    // 1, while "L1.V7" counts at node 0, so node 0 shows 1 from its own counter over its child's
    // 2.
    t.Build({"L1.=Linje 1", "L1.P=Pumpar", "L2.=Linje 2"});
    // The links are handed over while the model is still empty, before any alarm is added.
    model.SetTreeLinks(t.Links());
    auto add = [&](int32_t handle, const char* tag, int32_t state) {
        protocol::ObjectBlock b;
        b.Handle = handle;
        b.Tag = tag;
        bool added = false;
        cAlarm& a = model.ApplyFullRecord(b, added);
        a.SetState(state);
    };
    add(1, "L1.P101", State_ActiveAcked);
    add(2, "L1.V7", State_ActiveUnAcked);
    add(3, "X9", State_ActiveUnAcked);  // no node
    t.Refresh();
    EXPECT_EQ(t.Nodes()[1].ownState, State_ActiveAcked);
    EXPECT_EQ(t.Nodes()[0].state, State_ActiveUnAcked);
    EXPECT_EQ(t.Nodes()[2].state, State_Normal);
    model.Clear();
    t.Refresh();
    EXPECT_EQ(t.Nodes()[0].state, State_Normal) << "clearing the model clears every counter";
}

}  // namespace
}  // namespace alarmcore
