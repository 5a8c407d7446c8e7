// The rows the alarm list shows, in display order, kept as an ordered index so that a
// changed row is taken out and put back where it now belongs in O(log n), and the rest of
// a list of 100 000 rows is never looked at again.
//
// Each entry carries its own copy of the row's sort values: the index stays consistent while
// the row's cells change under it, and the row is found where it stands until it is moved.
// Rows that sort alike keep their creation order (the row index breaks every tie), so the
// order is a total one and the same rows always give the same order, however they arrived.
//
// Not thread-safe; lives with its AlarmList on the user-interface thread.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace alarmcore {

struct ListCell {
    std::string text;
    int64_t number = 0;    // sort value of numeric keys
};

// Negative, 0 or positive: numbers for numeric keys, texts (byte by byte) otherwise.
int CompareCells(const ListCell& a, const ListCell& b, bool numeric);

// One column of the display order.
struct OrderRule {
    bool ascending = true;
    bool numeric = false;
};

// A row as the index sees it: its sort values in rule order, and the row itself.
struct OrderKey {
    std::vector<ListCell> values;
    int32_t row = 0;
};

class ListOrder {
public:
    ListOrder();
    // Entries point into the index: not copied, not moved.
    ListOrder(const ListOrder&) = delete;
    ListOrder& operator=(const ListOrder&) = delete;

    // Forgets every row; the rows put in from now on are ordered by rules.
    void Reset(std::vector<OrderRule> rules);
    const std::vector<OrderRule>& Rules() const { return m_rules; }

    size_t Size() const { return m_tree->size(); }
    bool Contains(int32_t row) const;
    // Display position of a shown row, -1 for a row not shown. O(log n).
    int32_t PositionOf(int32_t row) const;
    // The row at a display position, -1 outside the list. O(log n).
    int32_t RowAt(int32_t position) const;
    // How many shown rows sort before key: where a row with these values goes. O(log n).
    int32_t PositionFor(const OrderKey& key) const;
    // The values the row was put in with; null for a row not shown.
    const OrderKey* KeyOf(int32_t row) const;
    // True when a and b sort as the same entry (same values and same row).
    bool SameKey(const OrderKey& a, const OrderKey& b) const;

    // Puts a row in (a row already shown is taken out first).
    void Insert(OrderKey key);
    void Erase(int32_t row);

    // Every shown row in display order; O(n), for tests and printing.
    std::vector<int32_t> Rows() const;

private:
    struct Less {
        std::vector<OrderRule> rules;
        bool operator()(const OrderKey& a, const OrderKey& b) const;
    };
    using Tree = __gnu_pbds::tree<OrderKey, __gnu_pbds::null_type, Less, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

    std::vector<OrderRule> m_rules;
    std::unique_ptr<Tree> m_tree;               // made anew with each rule set
    std::vector<Tree::point_iterator> m_entry;  // per row; m_tree->end() while not shown
};

}  // namespace alarmcore
