// The compact control's rules without a toolkit: its settings and columns, the newest-first
// order kept row by row, which rows it lists, its connection display, and the selection its
// menu commands act on.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "client/core/small_view_order.h"
#include "client/core/small_view_selection.h"
#include "client/core/small_view_settings.h"
#include "client/core/user_store.h"
#include "tests/support/fake_settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace alarmcore {
namespace {

// Each test runs with XDG_CONFIG_HOME set to its own temporary folder, while FakeSettings holds
// the values the lookup returns.
class SmallViewSettingsTest : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    // Declared after folder, so the folder is built first and its path exists when it goes into
    // the environment. Members are destroyed in reverse, so this goes before the folder.
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    testing_support::FakeSettings settings;
};

// Both shared and ListView-only keys are set here. The shared ones (DisabledViewVisible,
// RequireDisableComment, DoubleAckAllowed, ZebraFade, BackColor) come through. ManouverCategory,
// SortKey, Sorted, ShowPrintButton and TreeView keep their defaults although each is set.
TEST_F(SmallViewSettingsTest, ReadsItsOwnKeysAndLeavesListViewOnlyKeysAtTheirDefaults) {
    settings[{"General", "Columns"}] = "Tag,Name";
    settings[{"General", "SmallViewColumns"}] = "OnTimeStamp,Tag";
    settings[{"General", "ManouverCategory"}] = "1-9";
    settings[{"General", "SortKey"}] = "1";
    settings[{"General", "Sorted"}] = "-1";
    settings[{"General", "ShowPrintButton"}] = "0";
    settings[{"General", "TreeView"}] = "1";
    settings[{"General", "DisabledViewVisible"}] = "1";
    settings[{"General", "RequireDisableComment"}] = "1";
    settings[{"General", "DoubleAckAllowed"}] = "1";
    settings[{"General", "ZebraFade"}] = "30";
    settings[{"General", "BackColor"}] = "255";
    SmallViewSettings s = LoadSmallViewSettings(settings.Lookup());
    EXPECT_EQ(s.list.columns, "OnTimeStamp,Tag");
    // manouverCategory is not copied, so category 5 is no manoeuvre category even though the
    // setting says 1-9.
    EXPECT_TRUE(s.list.manouverCategory.empty());
    EXPECT_FALSE(s.list.IsManoeuvreCategory(5));
    EXPECT_TRUE(s.list.sortKey.empty());
    EXPECT_FALSE(s.list.sorted);
    // ShowPrintButton was set to 0, yet the field is true: that is its default, untouched by the
    // load.
    EXPECT_TRUE(s.list.showPrintButton);
    EXPECT_FALSE(s.list.treeView);
    EXPECT_TRUE(s.list.disabledViewVisible);
    EXPECT_TRUE(s.list.requireDisableComment);
    EXPECT_TRUE(s.list.doubleAckAllowed);
    EXPECT_EQ(s.list.zebraFade, 30);
    EXPECT_EQ(s.list.backColor, 255);
}

TEST_F(SmallViewSettingsTest, HeaderRowOnlyForANonZeroNumber) {
    const struct {
        const char* value;
        bool shown;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"-1", true}, {"ja", false}};
    for (const auto& c : cases) {
        // Emptied before each case so no earlier value is left behind.
        settings.values.clear();
        if (c.value != nullptr) settings[{"General", "SmallViewHeaders"}] = c.value;
        EXPECT_EQ(LoadSmallViewSettings(settings.Lookup()).headers, c.shown) << (c.value ? c.value : "(missing)");
    }
}

TEST_F(SmallViewSettingsTest, ColumnsComeFromSmallViewColumnsWithTheirOwnWidthsAndCentring) {
    // Nothing is set yet, so the column list is empty.
    EXPECT_TRUE(ReadColumns(settings.Lookup(), kSmallViewColumns).empty()) << "no SmallViewColumns: no columns";

    settings[{"General", "Columns"}] = "Name";
    // The space after the first comma is dropped: the second key reads as Tag.
    settings[{"General", "SmallViewColumns"}] = "OnTimeStamp, Tag,Repeated,Category,CategoryRaw,AreaRaw,Area";
    settings[{"ColumnText", "Tag"}] = "Tagg";
    // Widths come from ColumnWidth_SmallView, both in the lookup (Tag 2000) and in the user store
    // (Repeated 450). The ListView widths for Area and Category do not count, so both stay at
    // 1000.
    settings[{"ColumnWidth_SmallView", "Tag"}] = "2000";
    settings[{"ColumnWidth_ListView", "Area"}] = "3000";
    store::SaveSetting(store::kListViewApplication, "ColumnWidth_SmallView", "Repeated", "450");
    store::SaveSetting(store::kListViewApplication, "ColumnWidth_ListView", "Category", "4000");
    std::vector<ListColumn> columns = ReadColumns(settings.Lookup(), kSmallViewColumns);
    ASSERT_EQ(columns.size(), 7u);
    const struct {
        const char* key;
        const char* caption;
        int32_t width;
        bool centred;
    } expected[] = {{"OnTimeStamp", "OnTimeStamp", 1000, false}, {"Tag", "Tagg", 2000, false},
                    {"Repeated", "Repeated", 450, true},        {"Category", "Category", 1000, true},
                    {"CategoryRaw", "CategoryRaw", 1000, true}, {"AreaRaw", "AreaRaw", 1000, true},
                    {"Area", "Area", 1000, false}};
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].key, expected[i].key);
        EXPECT_EQ(columns[i].caption, expected[i].caption) << expected[i].key;
        EXPECT_EQ(columns[i].widthTwips, expected[i].width) << expected[i].key;
        EXPECT_EQ(columns[i].centred, expected[i].centred) << expected[i].key;
    }
    // ListView's own list still centres only Repeated and Category.
    settings[{"General", "Columns"}] = "CategoryRaw,Category";
    // With the default ColumnSource, CategoryRaw is not centred but Category is. The centring of
    // CategoryRaw and AreaRaw in the list above comes from kSmallViewColumns.
    std::vector<ListColumn> list = ReadColumns(settings.Lookup(), ColumnSource{});
    EXPECT_FALSE(list[0].centred);
    EXPECT_TRUE(list[1].centred);
}

TEST(SmallViewSort, NewestActivationFirstWhenThereIsAnOnTimeStampColumn) {
    auto columns = [](std::vector<std::string> keys) {
        std::vector<ListColumn> out;
        // Each test column gets its key as caption, width 1000, no centring and the key's number.
        for (auto& k : keys) out.push_back({k, k, 1000, false, ColumnKeyNumber(k)});
        return out;
    };
    EXPECT_EQ(NewestFirstSort(columns({})), std::nullopt);
    EXPECT_EQ(NewestFirstSort(columns({"Tag", "OffTimeStamp"})), std::nullopt);
    // The lower-case "ontimestamp" at index 1 wins over the exact spelling at 2. The match ignores
    // case and stops at the first hit; false is the descending direction.
    EXPECT_EQ(NewestFirstSort(columns({"Tag", "ontimestamp", "OnTimeStamp"})), (SortColumn{1, false}));
}

TEST(SmallViewConnection, GridOnlyWhileConnectedAndAcceptedTheLabelOtherwise) {
    const struct {
        bool open, rejected, grid;
        const char* label;
    } cases[] = {{false, false, false, "(not connected...)"},
                 {true, false, true, "(not connected...)"},
                 {true, true, false, "version failed"},
                 {false, true, false, "version failed"}};
    // The label is set in every case, even when the grid is shown (open and not rejected), where
    // it holds the not-connected text.
    for (const auto& c : cases) {
        ConnectionDisplay d = ShowConnection(c.open, c.rejected, "version failed");
        EXPECT_EQ(d.gridVisible, c.grid) << c.open << c.rejected;
        EXPECT_EQ(d.label, c.label);
    }
    FirstSecond first;
    int fired = 0, at = 0;
    // Sixty 50 ms ticks cover 3000 ms. The twentieth reaches 1000, the first total past 999, so
    // Advance fires exactly once, at t = 1000.
    for (int t = 50; t <= 3000; t += 50)
        if (first.Advance(50)) fired++, at = t;
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(at, 1000);
}

// ---------------------------------------------------------------- rows and their order

struct Alarm {
    int32_t handle;
    // The display state 0..4; 0 is normal and never listed, as the listing test shows.
    int state;
    std::string on;  // OnTimeStamp
    int32_t category = 1;
    // A deleted alarm, or one whose sourceShown is false, stays off the list whatever its state.
    bool deleted = false, sourceShown = true;
};

// The fixture is also the order's listener, so each insert, removal and move the order reports
// updates shown. The tests then compare shown with order.Rows().
class SmallViewListTest : public ::testing::Test, public DisplayOrderListener {
protected:
    // SmallViewColumns includes OnTimeStamp, so NewestFirstSort yields a sort. ManouverCategory
    // 1-9 is set but SmallView's load ignores it. DisabledViewVisible is left empty when false, so
    // its default stands.
    void Load(bool disabledViewVisible = false) {
        settings[{"General", "SmallViewColumns"}] = "Tag,OnTimeStamp";
        settings[{"General", "ManouverCategory"}] = "1-9";
        settings[{"General", "DisabledViewVisible"}] = disabledViewVisible ? "1" : "";
        SmallViewSettings s = LoadSmallViewSettings(settings.Lookup());
        list.SetSettings(s.list);
        list.SetColumns(ReadColumns(settings.Lookup(), kSmallViewColumns));
        order.SetSort(NewestFirstSort(list.Columns()));
        order.Rebuild(list);
        shown.clear();
        alarms.clear();
    }
    // Gives the list the row's facts and a field reader. The reader answers Tag with the handle as
    // text, OnTimeStamp with the on text, and any other field with an empty string. The row index
    // is the alarm's position in alarms.
    void Refresh(size_t i) {
        const Alarm& a = alarms[i];
        RowFacts f;
        f.handle = a.handle;
        f.state = a.state;
        f.categoryRaw = a.category;
        f.deleted = a.deleted;
        f.sourceShown = a.sourceShown;
        list.RefreshRow(static_cast<int32_t>(i), f, true, [&](int key) {
            return key == Field_Tag ? std::to_string(a.handle) : key == Field_OnTimeStamp ? a.on : std::string();
        });
    }
    // Appends the row and refreshes it at once, so the next Sync hands its facts to the order
    // together with every other change.
    void Add(Alarm a) {
        alarms.push_back(a);
        list.AppendRow(static_cast<int32_t>(alarms.size()), a.handle);
        Refresh(alarms.size() - 1);
    }
    // Passes the changes the list gathered since the last take to the order. The order then
    // reports each insert, removal, move and change to this fixture.
    void Sync() { order.Apply(list, list.TakeChanges(), *this); }
    // The order's rows are indexes into alarms; this maps them to handles, top row first.
    std::vector<int32_t> Handles() const {
        std::vector<int32_t> out;
        for (int32_t row : order.Rows()) out.push_back(alarms[static_cast<size_t>(row)].handle);
        return out;
    }

    // The listener keeps its own copy of the order, as the view's model would.
    void BeforeInsert(int p) override { pending = p; }
    // pending holds the position given by BeforeInsert, and by AfterInsert the order already
    // answers RowAt there with the new row.
    void AfterInsert() override { shown.insert(shown.begin() + pending, order.RowAt(pending)); }
    void BeforeRemove(int p) override { pending = p; }
    void AfterRemove() override { shown.erase(shown.begin() + pending); }
    // to counts positions before the row is taken out, so to equal to from or from + 1 would be no
    // move. A row moving down lands at to - 1: from 0 to 3 over [a,b,c,d] gives [b,c,a,d].
    void BeforeMove(int from, int to) override {
        EXPECT_NE(to, from);
        EXPECT_NE(to, from + 1);
        int32_t row = shown[static_cast<size_t>(from)];
        shown.erase(shown.begin() + from);
        shown.insert(shown.begin() + (to > from ? to - 1 : to), row);
        // Counted so a test can check how many changes arrive as moves rather than as removal and
        // insert.
        ++moves;
    }
    void AfterMove() override {}
    // Every changed position must lie inside the order.
    void Changed(int p) override { EXPECT_LT(p, order.Size()); }

    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    testing_support::FakeSettings settings;
    AlarmList list;
    SmallViewOrder order;
    std::vector<Alarm> alarms;
    std::vector<int32_t> shown;
    int pending = 0, moves = 0;
};

TEST_F(SmallViewListTest, ListsAlarmsThatAreNotNormalWhateverTheirCategory) {
    // Every alarm here except handle 9 has category 1, inside the ManouverCategory 1-9 that Load
    // sets. They are listed anyway, since SmallView does not read that key. State 4 is listed only
    // while DisabledViewVisible is off.
    const struct {
        Alarm alarm;
        bool listed, listedWithDisabledViewVisible;
    } cases[] = {
        {{1, 0, ""}, false, false},
        {{2, 1, ""}, true, true},
        {{3, 2, ""}, true, true},
        {{4, 3, ""}, true, true},
        {{5, 4, ""}, true, false},
        {{7, 1, "", 1, true}, false, false},          // removed
        {{8, 1, "", 1, true, false}, false, false},   // source hidden or filtered out
        {{9, 1, "", 300}, true, true},                // manoeuvre categories are listed too
    };
    for (bool dvv : {false, true}) {
        // Each pass reloads with the other DisabledViewVisible value and adds every alarm again.
        Load(dvv);
        for (const auto& c : cases) Add(c.alarm);
        Sync();
        for (const auto& c : cases) {
            const std::vector<int32_t> handles = Handles();
            bool listed = std::find(handles.begin(), handles.end(), c.alarm.handle) != handles.end();
            EXPECT_EQ(listed, dvv ? c.listedWithDisabledViewVisible : c.listed)
                << "handle " << c.alarm.handle << " DisabledViewVisible " << dvv;
        }
    }
}

TEST_F(SmallViewListTest, NewestActivationOnTopAndARowMovesWhenItIsActivatedAgain) {
    Load();
    Add({1, 1, "2026-12-13 08:00:00"});
    Add({2, 2, "2026-12-13 09:30:00"});
    Add({3, 1, "2026-12-13 09:00:00"});
    Add({4, 0, "2026-12-13 10:00:00"});
    Sync();
    // Alarm 4 has the newest time, 10:00, but state 0 keeps it off. The rest read 09:30, 09:00 and
    // 08:00.
    EXPECT_EQ(Handles(), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(shown, order.Rows());

    // The new time is later than alarm 4's 10:00, so alarm 1 goes to the top.
    alarms[0].on = "2026-12-13 10:15:00.250";  // alarm 1 became active again
    Refresh(0);
    alarms[3].state = 1;                      // alarm 4 became active
    Refresh(3);
    alarms[1].state = 0;                      // alarm 2 went back to normal
    Refresh(1);
    Sync();
    EXPECT_EQ(Handles(), (std::vector<int32_t>{1, 4, 3}));
    EXPECT_EQ(shown, order.Rows());
    // Of the three changes only alarm 1's arrives as a move. Alarm 4 enters and alarm 2 leaves
    // through the listener's insert and remove calls.
    EXPECT_EQ(moves, 1);
    // PositionOf takes a row index into alarms, not a handle. Row 2 is alarm 3, third from the
    // top. Row 1 is alarm 2, now off the list, hence -1.
    EXPECT_EQ(order.PositionOf(2), 2);
    EXPECT_EQ(order.PositionOf(1), -1);
}

TEST_F(SmallViewListTest, KeptOrderEqualsAFreshSortAfterManyRandomChanges) {
    Load();
    // A fixed seed draws the same changes on every run, so a failing round repeats.
    std::mt19937 random(20);
    // Only ten hours and ten seconds are drawn, so many alarms share a time. The kept order must
    // break those ties the same way a fresh sort does.
    auto time = [&] { return "2026-12-13 0" + std::to_string(random() % 10) + ":00:0" + std::to_string(random() % 10); };
    for (int32_t h = 1; h <= 200; ++h) Add({h, static_cast<int>(random() % 5), time()});
    Sync();
    for (int round = 0; round < 50; ++round) {
        for (int n = 0; n < 20; ++n) {
            size_t i = random() % alarms.size();
            if (random() % 2) alarms[i].on = time();
            alarms[i].state = static_cast<int>(random() % 5);
            Refresh(i);
        }
        // Every tenth round also adds a new alarm, with handle 1000 + round, in state 1.
        if (round % 10 == 0) Add({static_cast<int32_t>(1000 + round), 1, time()});
        Sync();
        // A new order with the same sort, rebuilt from the list, is the reference the kept order
        // must equal.
        SmallViewOrder fresh;
        fresh.SetSort(order.Sort());
        fresh.Rebuild(list);
        ASSERT_EQ(order.Rows(), fresh.Rows()) << "round " << round;
        ASSERT_EQ(shown, order.Rows()) << "round " << round;
        // For every listed position, PositionOf gives back the position that RowAt was read from.
        for (int p = 0; p < order.Size(); ++p) ASSERT_EQ(order.PositionOf(order.RowAt(p)), p);
    }
}

TEST_F(SmallViewListTest, WithoutAnOnTimeStampColumnRowsStayInArrivalOrder) {
    settings[{"General", "SmallViewColumns"}] = "Tag";
    list.SetColumns(ReadColumns(settings.Lookup(), kSmallViewColumns));
    order.SetSort(NewestFirstSort(list.Columns()));
    order.Rebuild(list);
    // Handles 5, 3 and 9 are not in numeric order, so the result shows arrival order rather than
    // any sort by handle.
    for (int32_t h : {5, 3, 9}) Add({h, 1, ""});
    Sync();
    EXPECT_EQ(Handles(), (std::vector<int32_t>{5, 3, 9}));
}

// ---------------------------------------------------------------- the selection

TEST(SmallViewSelection, OnlyTheOwnMenuKeepsTheSelectionWhenTheFocusGoes) {
    EXPECT_FALSE(FocusLossUnselects(FocusLoss::ToOwnMenu));
    EXPECT_TRUE(FocusLossUnselects(FocusLoss::Elsewhere));
}

TEST(SmallViewSelection, MenuCommandsActOnTheRowsSelectedAtTheRightClick) {
    CommandSelection s;
    EXPECT_EQ(s.Handles({7}), std::vector<int32_t>{7}) << "keys: what is selected now";
    s.MenuOpened({1, 2});
    // Between MenuOpened and MenuDone the argument is ignored. After MenuDone the snapshot is gone
    // and the current selection, here empty, comes back.
    EXPECT_EQ(s.Handles({}), (std::vector<int32_t>{1, 2})) << "the selection went with the focus";
    s.MenuDone();
    EXPECT_TRUE(s.Handles({}).empty());
}

}  // namespace
}  // namespace alarmcore
