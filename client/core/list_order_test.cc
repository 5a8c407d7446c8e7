// The display order kept step by step must be the order a full sort gives, and the steps it
// reports must carry a copy of the list (as a grid model keeps one) to the same order.
#include "client/core/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "client/core/alarm_list.h"
#include "tests/support/fake_settings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace alarmcore;

// Columns 0 StateIcon (numeric), 1 Tag, 2 Repeated (numeric), 3 Description.
constexpr const char* kColumns = "StateIcon,Tag,Repeated,Description";

// The test's own copy of each alarm: tests change these fields, then call Refresh so the list sees
// the new values.
struct Alarm {
    int state = 0;
    std::string tag, description;
    int32_t repeated = 0;
};

// Replays the reported steps on a plain vector, as the grid's model would, and checks that
// each step is told while the order still stands as before it, and done when told.
class Replay : public OrderListener {
public:
    // Holds the list by reference, so it must not outlive it, and rows must be seeded from the
    // list's order before the first ApplyOrder.
    explicit Replay(const AlarmList& list) : m_list(list) {}
    // Runs before the list applies a step. It checks that the list's order still equals the
    // replayed rows and that the indices fit the current size. An insert may go at rows.size(),
    // which appends; a remove or move must name an existing position.
    void BeforeOrderStep(const OrderStep& s) override {
        ASSERT_EQ(m_list.Order().Rows(), rows) << "told before the order changed";
        if (s.kind == OrderStep::kInsert) {
            ASSERT_GE(s.to, 0);
            ASSERT_LE(s.to, static_cast<int32_t>(rows.size()));
        } else {
            ASSERT_GE(s.from, 0);
            ASSERT_LT(s.from, static_cast<int32_t>(rows.size()));
        }
        if (s.kind == OrderStep::kMove) {
            // Under the gap reading used in AfterOrderStep, a move to `from` or to `from + 1`
            // leaves the order as it was, so such a step is rejected as wasted.
            ASSERT_TRUE(s.to < s.from || s.to > s.from + 1) << "a move that stays in place";
            ASSERT_LE(s.to, static_cast<int32_t>(rows.size()));
        }
    }
    void AfterOrderStep(const OrderStep& s) override {
        ++steps;
        switch (s.kind) {
        case OrderStep::kInsert:
            // A step gives only a position, so the inserted row's id is read from the list's
            // order, which is already updated here.
            rows.insert(rows.begin() + s.to, m_list.Order().RowAt(s.to));
            break;
        case OrderStep::kRemove:
            rows.erase(rows.begin() + s.from);
            break;
        // `to` is a gap in the order as it was before the move. With [a,b,c,d], from 1 to 3:
        // inserting gives [a,b,c,b,d], then erasing at 1 gives [a,c,b,d], so b lands before d.
        // When moving up, erasing first leaves `to` unshifted because it lies below `from`.
        case OrderStep::kMove: {
            const int32_t row = rows[static_cast<size_t>(s.from)];
            if (s.to > s.from) {
                rows.insert(rows.begin() + s.to, row);
                rows.erase(rows.begin() + s.from);
            } else {
                rows.erase(rows.begin() + s.from);
                rows.insert(rows.begin() + s.to, row);
            }
            break;
        }
        }
        // Each single step must already match the list, so a wrong step fails here with its own
        // index rather than only at the end of the round.
        ASSERT_EQ(m_list.Order().Rows(), rows) << "the step as told";
    }
    std::vector<int32_t> rows;
    int steps = 0;

private:
    const AlarmList& m_list;
};

// SetUp builds the four columns from a fake General/Columns setting. Each test then adds alarms
// through Add, which keeps row k paired with alarms[k].
class ListOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings[{"General", "Columns"}] = kColumns;
        list.BuildColumns(settings.Lookup());
    }
    // The callback answers the tag for Field_Tag and the description for any other key. It
    // captures `a` by reference, which is only valid during RefreshRow.
    void Refresh(int32_t row) {
        const Alarm& a = alarms[static_cast<size_t>(row)];
        RowFacts f;
        f.state = a.state;
        f.tag = a.tag;
        f.repeated = a.repeated;
        list.RefreshRow(row, f, true, [&](int key) { return key == Field_Tag ? a.tag : a.description; });
    }
    void Add(Alarm a) {
        alarms.push_back(std::move(a));
        // Refresh indexes alarms by the row that AppendRow returns, so this relies on rows and
        // alarms being appended in step.
        Refresh(list.AppendRow(static_cast<int32_t>(alarms.size()), static_cast<int32_t>(alarms.size())));
    }
    // The order from scratch: every visible row, sorted by the columns, ties by row.
    std::vector<int32_t> FullSort(const std::vector<SortColumn>& columns) const {
        // Hidden rows take no place in the order, so they are left out before sorting.
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < static_cast<int32_t>(list.Rows().size()); ++r)
            if (list.Row(r)->visible) rows.push_back(r);
        std::sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
            for (const SortColumn& s : columns) {
                const int c = list.Compare(a, b, s.column);
                // The first column that tells the rows apart decides. With {1, false} and Compare
                // giving -1, (true) == false is false, so a sorts after b.
                if (c != 0) return (c < 0) == s.ascending;
            }
            // Ties break by row index, which makes the order total. std::sort then has one
            // possible result to compare with the list's order.
            return a < b;
        });
        return rows;
    }
    // Checks that RowAt and PositionOf invert each other over every placed row, that exactly the
    // visible rows have a position, and that RowAt gives -1 just outside the range.
    void ExpectPositionsMatch() {
        const std::vector<int32_t> rows = list.Order().Rows();
        for (size_t p = 0; p < rows.size(); ++p) {
            ASSERT_EQ(list.Order().RowAt(static_cast<int32_t>(p)), rows[p]);
            ASSERT_EQ(list.Order().PositionOf(rows[p]), static_cast<int32_t>(p));
        }
        for (int32_t r = 0; r < static_cast<int32_t>(list.Rows().size()); ++r)
            ASSERT_EQ(list.Order().PositionOf(r) >= 0, list.Row(r)->visible) << "row " << r;
        EXPECT_EQ(list.Order().RowAt(static_cast<int32_t>(rows.size())), -1);
        EXPECT_EQ(list.Order().RowAt(-1), -1);
    }

    // Members are built in declaration order: folder must exist before home points XDG_CONFIG_HOME
    // at its path.
    testing_support::TempFolder folder;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", folder.Path()};
    testing_support::FakeSettings settings;
    AlarmList list;
    std::vector<Alarm> alarms;
};

TEST_F(ListOrderTest, StepByStepGivesTheOrderOfAFullSort) {
    struct Case {
        const char* what;
        std::vector<SortColumn> columns;
    };
    const Case cases[] = {
        {"unsorted: creation order", {}},
        {"tag ascending", {{1, true}}},
        {"tag descending", {{1, false}}},
        {"state descending, then tag", {{0, false}, {1, true}}},
        {"repeated as a number, many ties", {{2, true}}},
        {"description, then repeated descending", {{3, true}, {2, false}}},
    };
    // Every case reseeds the generator with the same value, so all six see the same alarms and
    // changes and differ only in the sort.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.ClearRows();
        alarms.clear();
        std::mt19937 random(20261213);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto randomAlarm = [&] {
            // Braced initializers evaluate left to right, so the draws go state, tag, description,
            // count in a fixed order. The small ranges (5, 40, 7, 12) give many ties.
            return Alarm{pick(5), "T" + std::to_string(pick(40)), "D" + std::to_string(pick(7)), pick(12)};
        };
        for (int i = 0; i < 150; ++i) Add(randomAlarm());
        list.SetSortColumns(c.columns);
        ASSERT_EQ(list.Order().Rows(), FullSort(c.columns)) << "a new sort puts every row in place";

        Replay replay(list);
        // The replay starts from the order as sorted; from here on it changes only through
        // reported steps.
        replay.rows = list.Order().Rows();
        for (int round = 0; round < 60; ++round) {
            // A tick's worth of changes: states, texts and counts; now and then a new alarm,
            // a view mode, and the same row twice.
            const int changes = 1 + pick(12);
            for (int i = 0; i < changes; ++i) {
                const int32_t row = pick(static_cast<int>(alarms.size()));
                Alarm& a = alarms[static_cast<size_t>(row)];
                switch (pick(4)) {
                case 0: a.state = pick(5); break;
                case 1: a.tag = "T" + std::to_string(pick(40)); break;
                case 2: a.repeated = pick(12); break;
                default: a.description = "D" + std::to_string(pick(7)); break;
                }
                Refresh(row);
                if (pick(10) == 0) Refresh(row);
            }
            if (pick(8) == 0) Add(randomAlarm());
            if (pick(15) == 0) {
                // One round in fifteen switches to view mode 0 to 3, then refreshes every row
                // before the order is applied.
                list.SetViewMode(static_cast<int16_t>(pick(4)));
                for (int32_t r = 0; r < static_cast<int32_t>(alarms.size()); ++r) Refresh(r);
            }
            // ApplyOrder drains the changes queued by the refreshes above and reports each step to
            // replay. After it, nothing is pending and the replayed copy must equal a sort from
            // scratch.
            list.ApplyOrder(&replay);
            ASSERT_EQ(list.PendingOrderCount(), 0u);
            ASSERT_EQ(replay.rows, FullSort(c.columns)) << "round " << round;
            ASSERT_EQ(list.Order().Size(), list.VisibleCount());
        }
        ExpectPositionsMatch();
        // Across 60 rounds the changes must have caused more than 100 steps, or the check above
        // proves little.
        EXPECT_GT(replay.steps, 100) << "the sequence exercised the order";
    }
}

// Tags T0 to T4 sorted ascending give rows 0 to 4. Only a tag change can move a row here; state
// changes can only hide one.
TEST_F(ListOrderTest, OnlyRowsThatChangedPlaceAreReported) {
    for (int i = 0; i < 5; ++i) Add({1, "T" + std::to_string(i), "D", 0});
    list.SetSortColumns({{1, true}});
    Replay replay(list);
    replay.rows = list.Order().Rows();

    alarms[2].description = "other";  // not a sort column
    alarms[3].state = 2;               // nor this one
    Refresh(2);
    Refresh(3);
    // Changes that touch no sort column and leave visibility alone queue nothing.
    EXPECT_EQ(list.PendingOrderCount(), 0u);
    alarms[1].tag = "T1b";  // still between T1 and T2: stays where it is
    Refresh(1);
    list.ApplyOrder(&replay);
    EXPECT_EQ(replay.steps, 0);

    alarms[0].tag = "T9";  // first to last
    Refresh(0);
    alarms[4].state = 0;   // leaves the alarm view
    Refresh(4);
    list.ApplyOrder(&replay);
    // One step per row that changed place: row 0 moves to the end and row 4 leaves, giving 1, 2,
    // 3, 0.
    EXPECT_EQ(replay.steps, 2);
    EXPECT_EQ(replay.rows, (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST_F(ListOrderTest, ANewSortOrClearedRowsStartAfresh) {
    // Row i gets tag T(3-i) and repeated i, so tag ascending gives 3,2,1,0.
    for (int i = 0; i < 4; ++i) Add({1, "T" + std::to_string(3 - i), "D", i});
    list.SetSortColumns({{1, true}});
    EXPECT_EQ(list.Order().Rows(), (std::vector<int32_t>{3, 2, 1, 0}));
    // Repeated descending gives the same 3,2,1,0. Column 7 is beyond the four built in SetUp, so
    // only {2, false} is kept.
    list.SetSortColumns({{2, false}, {7, true}});
    EXPECT_EQ(list.SortColumns(), (std::vector<SortColumn>{{2, false}})) << "no column 7";
    EXPECT_EQ(list.Order().Rows(), (std::vector<int32_t>{3, 2, 1, 0}));
    list.SetSortColumns({});
    // An empty sort is creation order.
    EXPECT_EQ(list.Order().Rows(), (std::vector<int32_t>{0, 1, 2, 3}));
    list.ClearRows();
    EXPECT_EQ(list.Order().Size(), 0u);
    EXPECT_EQ(list.PendingOrderCount(), 0u);
    alarms.clear();
    Add({1, "X", "D", 0});
    // A null listener is accepted: the steps are applied without being reported.
    list.ApplyOrder(nullptr);
    EXPECT_EQ(list.Order().Rows(), std::vector<int32_t>{0});
}

}  // namespace
