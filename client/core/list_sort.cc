/*
 * Works out the alarm list's sort at each settings load, stores the operator's sort in the user
 * store, and counts down back to the default. Initial must run first: it sets the default columns
 * and reset time that OperatorChanged and Tick use. For the sort it returns, the settings give way
 * to the stored operator sort unless SortResetAtReload is set, and each host property that is set
 * wins over both.
 */
#include "client/core/list_sort.h"

#include "client/core/settings_text.h"
#include "client/core/settings_text.h"

namespace alarmcore {

namespace {

constexpr const char* kParameters = "Parameters";

}  // namespace

namespace {

// Pairs the i-th comma-separated key with the i-th order and stops at the first empty key. An
// order that converts to nonzero means ascending, so "-1" is ascending and "0" descending. With
// keys "1,9,0", orders "1,1,1" and five columns it gives {1, ascending}, then stops at 9 and drops
// the 0 after it.
std::vector<SortColumn> ColumnsOf(const std::string& keys, const std::string& orders, int columnCount) {
    std::vector<SortColumn> out;
    for (int i = 0;; ++i) {
        std::string key = FieldAt(keys, ",", i);
        if (key.empty()) break;
        int column = SettingsInt(key);
        // An item that names no column cannot be applied; the sort stays as far as it got.
        if (column < 0 || column >= columnCount) break;
        out.push_back({column, SettingsInt(FieldAt(orders, ",", i)) != 0});
    }
    return out;
}

}  // namespace

std::vector<SortColumn> ListSort::Initial(const ListViewSettings& settings, const HostSort& host,
                                          int columnCount) {
    std::string keys = settings.sortKey, orders = settings.sortOrder;
    std::string sortedText = settings.sorted ? "-1" : "0";
    if (!settings.sortResetAtReload) {
        keys = store::GetSetting(store::kListViewApplication, kParameters, "SortKey", keys);
        orders = store::GetSetting(store::kListViewApplication, kParameters, "SortOrder", orders);
        sortedText = store::GetSetting(store::kListViewApplication, kParameters, "Sorted", sortedText);
    }
    bool sorted = SettingsFlag(sortedText);
    if (host.sortKeySet) keys = host.sortKey;
    if (host.sortOrderSet) orders = host.sortOrder;
    if (host.sortedSet) sorted = host.sorted != 0;

    // What the countdown returns to: the settings' sort, unless the host has set its own.
    m_default = (host.sortedSet ? host.sorted != 0 : settings.sorted)
                    ? ColumnsOf(host.sortKeySet ? host.sortKey : settings.sortKey,
                                host.sortOrderSet ? host.sortOrder : settings.sortOrder, columnCount)
                    : std::vector<SortColumn>{};
    // Like the default built above, the reset time skips the user store: the host's value when
    // set, else the settings' value. Tick treats zero or less as no countdown.
    m_resetTime = host.sortResetTimeSet ? host.sortResetTime : settings.sortResetTimeMs;
    // A new load stops any countdown that was still running.
    m_countdown = 0;
    return sorted ? ColumnsOf(keys, orders, columnCount) : std::vector<SortColumn>{};
}

void ListSort::OperatorChanged(const std::vector<SortColumn>& columns) {
    if (!columns.empty()) {
        // Only the first column and its direction are stored, so a sort on several columns comes
        // back as one at the next load. "-1" matches ColumnsOf's nonzero reading as ascending.
        store::SaveSetting(store::kListViewApplication, kParameters, "SortKey", std::to_string(columns.front().column));
        store::SaveSetting(store::kListViewApplication, kParameters, "SortOrder", columns.front().ascending ? "-1" : "0");
    }
    store::SaveSetting(store::kListViewApplication, kParameters, "Sorted", columns.empty() ? "0" : "-1");
    // Every operator sort restarts the countdown, including one that clears the sort.
    m_countdown = m_resetTime;
}

bool ListSort::Tick(int elapsedMs, std::vector<SortColumn>& reset) {
    if (m_resetTime <= 0 || m_countdown <= 0) return false;
    m_countdown -= elapsedMs;
    if (m_countdown > 0) return false;
    // Clamped to zero so the reset fires once; Tick then returns false until the next
    // OperatorChanged. With 60000 ms and 50 ms ticks it fires on the 1200th tick.
    m_countdown = 0;
    reset = m_default;
    return true;
}

}  // namespace alarmcore
