// The rows a SmallView shows, in the order it shows them: the visible rows of an AlarmList,
// sorted by at most one column (ties, and every row without a sort, in creation order).
//
// The order is kept up to date row by row, never rebuilt for a change: each placed row
// remembers the sort value it was placed with, so its position is found by binary search,
// and a changed row is moved, added or taken out. A status packet therefore costs
// O(log n) comparisons (and moving the row numbers between its old and new place), however
// long the list. The listener hears of every step before and after it happens, which is
// what a Qt item model needs to keep the view's selection on the right rows.
//
// Not thread-safe; lives on the user-interface thread with the control.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/list_sort.h"

namespace alarmcore {

class DisplayOrderListener {
public:
    virtual ~DisplayOrderListener() = default;
    virtual void BeforeInsert(int position) = 0;
    virtual void AfterInsert() = 0;
    virtual void BeforeRemove(int position) = 0;
    virtual void AfterRemove() = 0;
    // The row at from goes before the row now at to (to is counted before the move, so
    // to is never from or from + 1).
    virtual void BeforeMove(int from, int to) = 0;
    virtual void AfterMove() = 0;
    // The row at position shows new content.
    virtual void Changed(int position) = 0;
};

class SmallViewOrder {
public:
    // Takes effect with the next Rebuild.
    void SetSort(std::optional<SortColumn> sort) { m_sort = sort; }
    const std::optional<SortColumn>& Sort() const { return m_sort; }

    // Every visible row of the list again, without telling anyone (the caller resets).
    void Rebuild(const AlarmList& list);
    void Clear();

    // What the list changed since its grid last looked (AlarmList::TakeChanges).
    void Apply(const AlarmList& list, const ListChanges& changes, DisplayOrderListener& listener);
    // One row of the list: placed, moved, taken out or just changed, as it now is.
    void Update(const AlarmList& list, int32_t row, DisplayOrderListener& listener);

    int Size() const { return static_cast<int>(m_order.size()); }
    // The list row at a display position; -1 outside.
    int32_t RowAt(int position) const;
    // The display position of a list row; -1 when it is not shown.
    int PositionOf(int32_t row) const;
    const std::vector<int32_t>& Rows() const { return m_order; }

private:
    // The sort value of a row as the list holds it now.
    ListCell KeyOf(const AlarmList& list, int32_t row) const;
    int Compare(const ListCell& a, const ListCell& b) const;
    // Whether row a (with key ka) goes before row b (with its placed key).
    bool Before(const ListCell& ka, int32_t a, int32_t b) const;
    int InsertPosition(const ListCell& key, int32_t row) const;
    void Grow(size_t rows);

    std::optional<SortColumn> m_sort;
    bool m_numeric = false;           // the sort column's key is a numeric one
    std::vector<int32_t> m_order;     // list rows in display order
    std::vector<char> m_placed;       // per list row: in m_order
    std::vector<ListCell> m_placedKey;  // per list row: its sort value when placed
};

}  // namespace alarmcore
