/*
 * Tests PendingMenus and BuildMenuTree together. Each test feeds DspPopupMenu-style calls through
 * the Script helper, then makes a show call, hands the pending menus over and builds the tree. The
 * checks cover the item syntax, command numbering, owner drawing, where the MinWidth and alignment
 * keywords must come, which submenus are left out, the per-menu and per-tree item bounds, and the
 * answers each call gives.
 */
#include "hostkit/menu_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hostkit {
namespace {

using Kind = MenuItem::Kind;

// Feeds calls for one menu index each and hands the result over as a tree.
struct Script {
    PendingMenus pending;
    MenuCall Call(int index, const std::string& text, const std::string& folder = "") {
        return pending.Apply(index, text, folder);
    }
    // A show call with empty text. It expects Kind::Show, which comes only when something is
    // pending; with nothing pending the call answers -2. HandOver empties the pending menus and
    // folder, so the next Show starts from nothing.
    MenuTree Show(std::string* folder = nullptr) {
        MenuCall call = Call(-1, "");
        EXPECT_EQ(call.kind, MenuCall::Kind::Show);
        MenuEntries entries;
        std::string handed;
        pending.HandOver(entries, handed);
        if (folder != nullptr) *folder = handed;
        return BuildMenuTree(entries);
    }
};

// Separators become "--", so a whole menu can be compared as one vector instead of showing an
// empty label.
std::vector<std::string> Labels(const BuiltMenu& menu) {
    std::vector<std::string> labels;
    for (const MenuItem& item : menu.items) labels.push_back(item.kind == Kind::Separator ? "--" : item.label);
    return labels;
}

TEST(MenuScript, ItemsCallByCallMakeCommandsCheckMarksGreyedItemsSeparatorsAndSubmenus) {
    Script s;
    // Each item arrives in its own call and answers -1. The lone "," yields exactly one separator,
    // and the empty last call adds no item.
    for (const char* text : {"Open", "~Trend", "!Delete", ",", "More>5", ""}) EXPECT_EQ(s.Call(0, text).answer, -1);
    s.Call(5, "A,B");
    MenuTree tree = s.Show();
    ASSERT_EQ(tree.menus.size(), 2u);
    const BuiltMenu& root = tree.menus[0];
    EXPECT_EQ(Labels(root), (std::vector<std::string>{"Open", "Trend", "Delete", "--", "More"}));
    // Separators and submenus take no number, so menu 0's commands run 0 * 100 + 1 upwards: Open
    // 1, Trend 2, Delete 3.
    EXPECT_EQ(root.items[0].command, 1);
    EXPECT_EQ(root.items[1].command, 2);
    EXPECT_TRUE(root.items[1].checked);
    EXPECT_EQ(root.items[2].command, 3);
    EXPECT_TRUE(root.items[2].disabled);
    EXPECT_EQ(root.items[4].kind, Kind::Submenu);
    const BuiltMenu& more = tree.menus[root.items[4].submenu];
    EXPECT_EQ(more.index, 5);
    EXPECT_EQ(Labels(more), (std::vector<std::string>{"A", "B"}));
    // Menu 5 numbers from 5 * 100 + 1 = 501.
    EXPECT_EQ(more.items[0].command, 501);
    EXPECT_EQ(more.items[1].command, 502);
    // With no bitmap and no minimum width, the menu stays plain text.
    EXPECT_FALSE(root.ownerDrawn);
}

TEST(MenuScript, ABitmapNameMakesTheMenuOwnerDrawnAndTheFolderGetsItsSlash) {
    Script s;
    // Later calls pass an empty folder, yet the handed-over folder is still this one, with '/'
    // appended.
    s.Call(0, "[open]Open", "/opt/scada/bitmaps");
    s.Call(0, "!~[x]Both");
    // A "[" without a closing "]" stays part of the label, and the item has no bitmap.
    s.Call(0, "[unclosed");
    std::string folder;
    MenuTree tree = s.Show(&folder);
    EXPECT_EQ(folder, "/opt/scada/bitmaps/");
    const BuiltMenu& root = tree.menus[0];
    EXPECT_TRUE(root.ownerDrawn);
    ASSERT_EQ(root.items.size(), 3u);
    EXPECT_EQ(root.items[0].bitmap, "open");
    EXPECT_EQ(root.items[0].label, "Open");
    EXPECT_EQ(root.items[1].bitmap, "x");
    EXPECT_TRUE(root.items[1].disabled && root.items[1].checked);
    EXPECT_EQ(root.items[2].bitmap, "");
    EXPECT_EQ(root.items[2].label, "[unclosed");
}

TEST(MenuScript, MinWidthAndAlignmentHoldOnlyWhenTheyComeAfterTheItems) {
    Script s;
    s.Call(0, "One");
    s.Call(0, "MinWidth,180");
    s.Call(0, "AlignCenter");
    s.Call(1, "MinWidth,90");
    s.Call(1, "Two");  // resets the minimum width
    // Adding an item after the keywords resets menu 0's minimum width as well.
    s.Call(0, "Sub>1");
    MenuTree tree = s.Show();
    EXPECT_EQ(tree.menus[0].minWidth, 0);  // reset by "Sub>1" as well
    // The earlier Show handed everything over, so menu 0 starts afresh here.
    s.Call(0, "One");
    s.Call(0, "MinWidth,180");
    s.Call(0, "AlignRight");
    tree = s.Show();
    EXPECT_EQ(tree.menus[0].minWidth, 180);
    EXPECT_EQ(tree.menus[0].alignment, kAlignRight);
    // A minimum width alone makes the menu owner drawn, and only then does its alignment take
    // effect.
    EXPECT_TRUE(tree.menus[0].ownerDrawn);
}

TEST(MenuScript, SubmenusThatCannotBeBuiltAreLeftOutAndTheItemsAfterThemStay) {
    Script s;
    // Self refers to the menu being built, Missing to an empty menu, and Outside and Negative fall
    // outside 0 to 999. Only Cycle is built, and the items after each left-out submenu remain.
    s.Call(0, "Self>0,Cycle>1,Missing>7,Outside>1000,Negative>-3,After");
    s.Call(1, "Back>0,Deeper>2,Last");
    s.Call(2, "Up>1,Leaf");
    MenuTree tree = s.Show();
    const BuiltMenu& root = tree.menus[0];
    EXPECT_EQ(Labels(root), (std::vector<std::string>{"Cycle", "After"}));
    // The left-out submenus take no number, so After is menu 0's first command: 0 * 100 + 1 = 1.
    EXPECT_EQ(root.items[1].command, 1);
    const BuiltMenu& one = tree.menus[root.items[0].submenu];
    EXPECT_EQ(Labels(one), (std::vector<std::string>{"Deeper", "Last"}));
    EXPECT_EQ(Labels(tree.menus[one.items[0].submenu]), (std::vector<std::string>{"Leaf"}));
}

// Each menu opening the next one many times over would be a tree of 1000^k items.
TEST(MenuScript, ATreeOfSubmenusReferredToManyTimesIsBounded) {
    // Menus 0 to 4 each hold 999 submenus opening the next menu plus End, which is 1000 items
    // each. Fully built, the tree would exceed kMaxTreeItems many times over.
    Script s;
    for (int n = 0; n < 5; ++n) {
        std::string items;
        for (int i = 0; i < 999; ++i) items += "S>" + std::to_string(n + 1) + ",";
        s.Call(n, items + "End");
    }
    s.Call(5, "Leaf");
    MenuTree tree = s.Show();
    size_t items = 0;
    for (const BuiltMenu& menu : tree.menus) items += menu.items.size();
    EXPECT_LE(items, static_cast<size_t>(kMaxTreeItems));
    // The submenus that did not fit are left out; the root's own commands stay.
    const BuiltMenu& root = tree.menus[0];
    ASSERT_GE(root.items.size(), 2u);
    EXPECT_EQ(root.items.front().kind, Kind::Submenu);
    EXPECT_EQ(root.items.back().label, "End");
    EXPECT_EQ(root.items.back().command, 1);
}

TEST(MenuScript, OneMenuReadsAtMostAThousandItems) {
    Script s;
    std::string items;
    // 1200 items with a trailing comma; only the first kMaxMenuItems = 1000 are read.
    for (int i = 0; i < 1200; ++i) items += "I" + std::to_string(i) + ",";
    s.Call(0, items);
    EXPECT_EQ(s.Show().menus[0].items.size(), 1000u);
}

TEST(MenuScript, TheCallProtocolAnswers) {
    Script s;
    // Index 1000 lies outside 0 to 999, so the call answers -1 and shows nothing.
    EXPECT_EQ(s.Call(1000, "x").answer, -1);
    EXPECT_EQ(s.Call(1000, "x").kind, MenuCall::Kind::Answer);
    EXPECT_EQ(s.Call(-1, "").answer, -2);  // nothing to show
    EXPECT_EQ(s.Call(-1, "").kind, MenuCall::Kind::Answer);
    // -2 closes and answers -2, and any lower index such as -5 closes too.
    MenuCall close = s.Call(-2, "");
    EXPECT_EQ(close.kind, MenuCall::Kind::Close);
    EXPECT_EQ(close.answer, -2);
    EXPECT_EQ(s.Call(-5, "").kind, MenuCall::Kind::Close);
    s.Call(0, "Item");
    // The text of a show call carries the alignment keyword.
    MenuCall show = s.Call(-1, "AlignCenter");
    EXPECT_EQ(show.kind, MenuCall::Kind::Show);
    EXPECT_EQ(show.alignment, kAlignCenter);
    EXPECT_EQ(s.Call(-1, "AlignRight").alignment, kAlignRight);
    // An unknown keyword falls back to the left edge.
    EXPECT_EQ(s.Call(-1, "Other").alignment, kAlignLeft);
    // Nothing was handed over: the menu is still there until a show takes it.
    EXPECT_EQ(s.Show().menus.size(), 1u);
    // The menu was handed over by Show, so nothing is pending any more.
    EXPECT_EQ(s.Call(-1, "").answer, -2);
}

TEST(MenuScript, AlignmentKeywords) {
    EXPECT_EQ(AlignmentKeyword("AlignLeft"), 0);
    EXPECT_EQ(AlignmentKeyword("AlignCenter"), 1);
    EXPECT_EQ(AlignmentKeyword("AlignRight"), 2);
    // Matching is exact and case-sensitive.
    EXPECT_EQ(AlignmentKeyword("alignright"), -1);
    EXPECT_EQ(AlignmentKeyword(""), -1);
}

}  // namespace
}  // namespace hostkit
