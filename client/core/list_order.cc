/*
 * Keeps the shown rows in an order-statistics red-black tree keyed by each row's copied sort
 * values. A per-row iterator table lets a row be found, erased or put back without a search. Less
 * compares values rule by rule and falls back to the row. Reset builds a new tree with a new
 * comparator. Insert always erases the row's old entry before adding the new one.
 */
#include "client/core/list_order.h"

#include <algorithm>

namespace alarmcore {

int CompareCells(const ListCell& a, const ListCell& b, bool numeric) {
    // Comparing instead of subtracting gives -1, 0 or 1 with no int64 overflow.
    if (numeric) return (a.number > b.number) - (a.number < b.number);
    return a.text.compare(b.text);
}

bool ListOrder::Less::operator()(const OrderKey& a, const OrderKey& b) const {
    // Only as many columns are compared as the rules and both keys have. Surplus values are
    // ignored.
    const size_t n = std::min(rules.size(), std::min(a.values.size(), b.values.size()));
    for (size_t i = 0; i < n; ++i) {
        const int c = CompareCells(a.values[i], b.values[i], rules[i].numeric);
        // A descending rule inverts the result: c < 0 with ascending false returns false.
        if (c != 0) return (c < 0) == rules[i].ascending;
    }
    // The row decides every tie, so entries of different rows never compare equal in the tree.
    return a.row < b.row;
}

ListOrder::ListOrder() { Reset({}); }

void ListOrder::Reset(std::vector<OrderRule> rules) {
    m_rules = rules;
    // The old tree is destroyed here, so every iterator in m_entry would dangle; clearing it is
    // required.
    m_tree = std::make_unique<Tree>(Less{std::move(rules)});
    m_entry.clear();
}

bool ListOrder::Contains(int32_t row) const {
    return row >= 0 && static_cast<size_t>(row) < m_entry.size() && m_entry[static_cast<size_t>(row)] != m_tree->end();
}

const OrderKey* ListOrder::KeyOf(int32_t row) const {
    return Contains(row) ? &*m_entry[static_cast<size_t>(row)] : nullptr;
}

int32_t ListOrder::PositionOf(int32_t row) const {
    const OrderKey* key = KeyOf(row);
    // order_of_key counts the keys strictly less than this one, which is its display position.
    return key == nullptr ? -1 : static_cast<int32_t>(m_tree->order_of_key(*key));
}

int32_t ListOrder::RowAt(int32_t position) const {
    if (position < 0 || static_cast<size_t>(position) >= m_tree->size()) return -1;
    return m_tree->find_by_order(static_cast<size_t>(position))->row;
}

int32_t ListOrder::PositionFor(const OrderKey& key) const {
    return static_cast<int32_t>(m_tree->order_of_key(key));
}

bool ListOrder::SameKey(const OrderKey& a, const OrderKey& b) const {
    const Less& less = m_tree->get_cmp_fn();
    return !less(a, b) && !less(b, a);
}

void ListOrder::Insert(OrderKey key) {
    const int32_t row = key.row;
    if (row < 0) return;
    Erase(row);
    // New slots are filled with end(), so rows skipped by the resize read as not shown.
    if (m_entry.size() <= static_cast<size_t>(row)) m_entry.resize(static_cast<size_t>(row) + 1, m_tree->end());
    // Erase above removed any entry of this row, and the row breaks ties, so the insert always
    // succeeds.
    m_entry[static_cast<size_t>(row)] = m_tree->insert(std::move(key)).first;
}

void ListOrder::Erase(int32_t row) {
    if (!Contains(row)) return;
    Tree::point_iterator& at = m_entry[static_cast<size_t>(row)];
    m_tree->erase(at);
    // Setting the slot back to end() keeps Contains false for the erased row.
    at = m_tree->end();
}

std::vector<int32_t> ListOrder::Rows() const {
    std::vector<int32_t> out;
    out.reserve(m_tree->size());
    for (const OrderKey& k : *m_tree) out.push_back(k.row);
    return out;
}

}  // namespace alarmcore
