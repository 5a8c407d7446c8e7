/*
 * Tests ListSort with XDG_CONFIG_HOME pointed at a temporary folder for each test, so the user
 * store it writes lives there. SortedBy builds settings with Sorted on and the given keys, orders
 * and reset time. The cases cover order texts, a key beyond the column count, the stored operator
 * sort against SortResetAtReload, host overrides and the reset countdown.
 */
#include "client/core/list_sort.h"

#include <gtest/gtest.h>

#include "client/core/user_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;

ListViewSettings SortedBy(std::string keys, std::string orders, int32_t resetMs) {
    ListViewSettings s;
    s.sortKey = keys;
    s.sortOrder = orders;
    s.sorted = true;
    s.sortResetTimeMs = resetMs;
    return s;
}

class ListSortTest : public ::testing::Test {
protected:
    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    ListSort sort;
};

TEST_F(ListSortTest, InitialSortFromTheSettings) {
    auto columns = sort.Initial(SortedBy("2,0", "0,-1", 0), {}, 5);
    // "0" reads as descending and "-1" as ascending, so keys 2,0 give column 2 descending, then
    // column 0 ascending.
    EXPECT_EQ(columns, (std::vector<SortColumn>{{2, false}, {0, true}}));
}

TEST_F(ListSortTest, AKeyThatIsNoColumnEndsTheSortThere) {
    auto columns = sort.Initial(SortedBy("1,9,0", "1,1,1", 0), {}, 5);
    // Key 9 is not below the five columns, so reading stops there and the key 0 after it is lost
    // as well.
    EXPECT_EQ(columns, (std::vector<SortColumn>{{1, true}}));
}

TEST_F(ListSortTest, TheOperatorsLastSortWinsUnlessResetAtReload) {
    sort.Initial(SortedBy("2", "0", 0), {}, 5);
    sort.OperatorChanged({{4, true}});
    // Only the first column is stored; its ascending direction is written as "-1".
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "SortKey", ""), "4");
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "SortOrder", ""), "-1");
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "Sorted", ""), "-1");

    // The stored operator sort beats the settings' sort. With sortResetAtReload the store is not
    // read, so the settings' column 2 descending comes back.
    EXPECT_EQ(sort.Initial(SortedBy("2", "0", 0), {}, 5), (std::vector<SortColumn>{{4, true}}));
    ListViewSettings reset = SortedBy("2", "0", 0);
    reset.sortResetAtReload = true;
    EXPECT_EQ(sort.Initial(reset, {}, 5), (std::vector<SortColumn>{{2, false}}));

    sort.OperatorChanged({});
    EXPECT_EQ(store::GetSetting("AlarmListView", "Parameters", "Sorted", ""), "0");
    // Clearing the sort stores Sorted "0", so the next load is unsorted although the settings say
    // sorted.
    EXPECT_TRUE(sort.Initial(SortedBy("2", "0", 0), {}, 5).empty());
}

TEST_F(ListSortTest, HostPropertiesOverrideWhatTheyHaveSet) {
    HostSort host;
    host.sortKey = "3";
    host.sortKeySet = true;
    host.sortResetTime = 1000;
    host.sortResetTimeSet = true;
    // The host's key 3 takes the settings' order "-1", so it is ascending, and the host's reset
    // time replaces the settings' 60000.
    EXPECT_EQ(sort.Initial(SortedBy("2", "-1", 60000), host, 5), (std::vector<SortColumn>{{3, true}}));
    EXPECT_EQ(sort.ResetTimeMs(), 1000);
    host.sorted = 0;
    host.sortedSet = true;
    // The host's Sorted 0 beats the settings' Sorted on.
    EXPECT_TRUE(sort.Initial(SortedBy("2", "-1", 60000), host, 5).empty());
}

TEST_F(ListSortTest, TheDefaultReturnsAfterTheResetTime) {
    sort.Initial(SortedBy("1", "-1", 60000), {}, 5);
    std::vector<SortColumn> reset;
    // The countdown only starts at OperatorChanged.
    EXPECT_FALSE(sort.Tick(50, reset)) << "no countdown before the operator sorts";
    sort.OperatorChanged({{3, false}});
    int ticks = 0;
    while (!sort.Tick(50, reset)) ASSERT_LT(++ticks, 2000);
    // 60000 / 50 is 1200: the countdown hits zero on the 1200th tick, after 1199 false ones.
    EXPECT_EQ(ticks + 1, 60000 / 50);
    // The reset returns the settings' default, not the operator's {3, false}.
    EXPECT_EQ(reset, (std::vector<SortColumn>{{1, true}}));
    EXPECT_FALSE(sort.Tick(50, reset)) << "the countdown runs once";
}

TEST_F(ListSortTest, WithoutAResetTimeTheOperatorsSortStays) {
    sort.Initial(SortedBy("1", "-1", 0), {}, 5);
    sort.OperatorChanged({{3, false}});
    std::vector<SortColumn> reset;
    // With a reset time of 0, Tick never fires however long it runs.
    for (int i = 0; i < 10000; ++i) ASSERT_FALSE(sort.Tick(50, reset));
}

}  // namespace
