/*
 * Keeps the display order of a list's visible rows sorted without re-sorting. m_order holds row
 * numbers ordered by the key each row had when placed, with ties broken by row number, while
 * m_placed and m_placedKey record for each list row whether it is placed and with which key.
 * Rebuild fills all three at once. Update and Apply then keep that order row by row, using binary
 * searches over the stored keys. Each insert, removal and move is wrapped in the listener's Before
 * and After calls.
 */
#include "client/core/small_view_order.h"

#include <algorithm>

namespace alarmcore {

ListCell SmallViewOrder::KeyOf(const AlarmList& list, int32_t row) const {
    const ListRow* r = list.Row(row);
    // With no sort, a missing row or a column the row lacks, the key is an empty cell, so all such
    // rows tie and fall back to row order.
    if (!m_sort || r == nullptr || m_sort->column < 0 || static_cast<size_t>(m_sort->column) >= r->cells.size())
        return {};
    return r->cells[static_cast<size_t>(m_sort->column)];
}

int SmallViewOrder::Compare(const ListCell& a, const ListCell& b) const {
    if (!m_sort) return 0;
    // Numeric columns compare the number field, others compare the text bytewise; the result is
    // reduced to -1, 0 or 1 before a descending sort flips it.
    int c = m_numeric ? (a.number > b.number) - (a.number < b.number) : a.text.compare(b.text);
    c = (c > 0) - (c < 0);
    return m_sort->ascending ? c : -c;
}

bool SmallViewOrder::Before(const ListCell& ka, int32_t a, int32_t b) const {
    const int c = Compare(ka, m_placedKey[static_cast<size_t>(b)]);
    // Ties fall back to row number, which is also the order the stable sort in Rebuild leaves, so
    // the binary searches and the first sort agree.
    return c != 0 ? c < 0 : a < b;
}

int SmallViewOrder::InsertPosition(const ListCell& key, int32_t row) const {
    auto it = std::lower_bound(m_order.begin(), m_order.end(), row,
                               [&](int32_t placed, int32_t r) { return !Before(key, r, placed) && placed != r; });
    return static_cast<int>(it - m_order.begin());
}

void SmallViewOrder::Grow(size_t rows) {
    if (m_placed.size() >= rows) return;
    m_placed.resize(rows, 0);
    m_placedKey.resize(rows);
}

void SmallViewOrder::Clear() {
    m_order.clear();
    m_placed.clear();
    m_placedKey.clear();
}

void SmallViewOrder::Rebuild(const AlarmList& list) {
    Clear();
    const auto& columns = list.Columns();
    m_numeric = m_sort && m_sort->column >= 0 && static_cast<size_t>(m_sort->column) < columns.size() &&
                IsNumericKey(columns[static_cast<size_t>(m_sort->column)].keyNumber);
    const int32_t rows = static_cast<int32_t>(list.Rows().size());
    Grow(static_cast<size_t>(rows));
    for (int32_t row = 0; row < rows; ++row) {
        if (!list.Rows()[static_cast<size_t>(row)].visible) continue;
        m_placedKey[static_cast<size_t>(row)] = KeyOf(list, row);
        m_placed[static_cast<size_t>(row)] = 1;
        m_order.push_back(row);
    }
    std::stable_sort(m_order.begin(), m_order.end(), [&](int32_t a, int32_t b) {
        return Compare(m_placedKey[static_cast<size_t>(a)], m_placedKey[static_cast<size_t>(b)]) < 0;
    });
}

int32_t SmallViewOrder::RowAt(int position) const {
    if (position < 0 || position >= Size()) return -1;
    return m_order[static_cast<size_t>(position)];
}

int SmallViewOrder::PositionOf(int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_placed.size() || !m_placed[static_cast<size_t>(row)]) return -1;
    const ListCell& key = m_placedKey[static_cast<size_t>(row)];
    auto it = std::lower_bound(m_order.begin(), m_order.end(), row,
                               [&](int32_t placed, int32_t r) { return placed != r && !Before(key, r, placed); });
    // The search lands on row only when the row sits where its stored key puts it; otherwise the
    // result is -1.
    if (it == m_order.end() || *it != row) return -1;
    return static_cast<int>(it - m_order.begin());
}

void SmallViewOrder::Update(const AlarmList& list, int32_t row, DisplayOrderListener& listener) {
    const ListRow* r = list.Row(row);
    if (r == nullptr) return;
    Grow(list.Rows().size());
    const size_t at = static_cast<size_t>(row);
    const bool visible = r->visible;
    ListCell key = KeyOf(list, row);
    const int from = PositionOf(row);

    if (from < 0) {
        if (!visible) return;
        const int to = InsertPosition(key, row);
        listener.BeforeInsert(to);
        m_placedKey[at] = std::move(key);
        m_placed[at] = 1;
        m_order.insert(m_order.begin() + to, row);
        listener.AfterInsert();
        return;
    }
    if (!visible) {
        listener.BeforeRemove(from);
        m_order.erase(m_order.begin() + from);
        m_placed[at] = 0;
        listener.AfterRemove();
        return;
    }
    // The text is compared too, so a numeric key whose text changed still gets its stored copy
    // refreshed through the steps below.
    if (Compare(key, m_placedKey[at]) == 0 && key.text == m_placedKey[at].text) {
        listener.Changed(from);
        return;
    }
    // Where it goes among the others: out of the order for the search, then back.
    m_order.erase(m_order.begin() + from);
    const int to = InsertPosition(key, row);
    m_order.insert(m_order.begin() + from, row);
    if (to == from) {
        m_placedKey[at] = std::move(key);
        listener.Changed(from);
        return;
    }
    // The listener's destination is counted before the move: in [A,B,C,D], with A going to index 2
    // of [B,C,D], the listener is told 3, which is before D.
    listener.BeforeMove(from, to > from ? to + 1 : to);
    m_order.erase(m_order.begin() + from);
    m_order.insert(m_order.begin() + to, row);
    m_placedKey[at] = std::move(key);
    listener.AfterMove();
    listener.Changed(to);
}

void SmallViewOrder::Apply(const AlarmList& list, const ListChanges& changes, DisplayOrderListener& listener) {
    Grow(list.Rows().size());
    // Rows in changes.rows are settled first, so the scan below finds them already in agreement.
    for (int32_t row : changes.rows) Update(list, row, listener);
    if (!changes.visibility) return;
    // A row can appear or disappear without a change of its cells (its source, a filter):
    // the flags are compared, the order is searched only for the rows that differ.
    const int32_t rows = static_cast<int32_t>(list.Rows().size());
    for (int32_t row = 0; row < rows; ++row)
        if (list.Rows()[static_cast<size_t>(row)].visible != (m_placed[static_cast<size_t>(row)] != 0))
            Update(list, row, listener);
}

}  // namespace alarmcore
