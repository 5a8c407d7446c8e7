// The alarm list's sort: the default sort from the settings (or the operator's last one),
// the host's sort properties that override it, and the countdown that puts the default back
// some time after the operator sorted by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/list_settings.h"
#include "client/core/user_store.h"

namespace alarmcore {

struct SortColumn {
    int column = 0;  // position in the list's columns
    bool ascending = true;
    bool operator==(const SortColumn&) const = default;
};

// The host's sort properties; each remembers whether the host has put it.
struct HostSort {
    std::string sortKey, sortOrder;
    int32_t sorted = 0, sortResetTime = 0;
    bool sortKeySet = false, sortOrderSet = false, sortedSet = false, sortResetTimeSet = false;
};

// Not thread-safe; lives on the user-interface thread with the control.
class ListSort {
public:
    // At each settings load. Returns the sort columns to apply (empty: unsorted).
    std::vector<SortColumn> Initial(const ListViewSettings& settings, const HostSort& host, int columnCount);

    // The operator sorted the grid: remember the first column in the user's store and start
    // the countdown back to the default.
    void OperatorChanged(const std::vector<SortColumn>& columns);

    // Every tick. True when the countdown ran out: the sort is then `reset`.
    bool Tick(int elapsedMs, std::vector<SortColumn>& reset);

    int32_t ResetTimeMs() const { return m_resetTime; }
    int32_t CountdownMs() const { return m_countdown; }

private:
    std::vector<SortColumn> m_default;
    int32_t m_resetTime = 0;
    int32_t m_countdown = 0;
};

}  // namespace alarmcore
