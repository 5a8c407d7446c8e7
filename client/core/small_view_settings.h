// What the compact alarm control, SmallView, reads of its settings and how it lays out its
// grid: the keys it shares with ListView, its own columns ("SmallViewColumns", widths in
// "ColumnWidth_SmallView", never written back), its header row ("SmallViewHeaders"), the sort
// that puts the newest activation first, and what it shows while it has no connection.
//
// Plain functions over the settings lookup; the Qt widget (client/qt/small_view) applies them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/list_settings.h"
#include "client/core/list_sort.h"

namespace alarmcore {

inline constexpr ColumnSource kSmallViewColumns{"SmallViewColumns", "ColumnWidth_SmallView", true};
inline constexpr const char* kNotConnectedText = "(not connected...)";

struct SmallViewSettings {
    // The keys SmallView reads as ListView does. Those it does not read (the tree, the sort
    // keys, the history and statistics columns, ManouverCategory, the print button, ...) keep
    // their defaults, so the list's rules see no manoeuvre categories and no sort settings.
    ListViewSettings list;
    bool headers = false;  // SmallViewHeaders: a non-zero number shows the header row
};

SmallViewSettings LoadSmallViewSettings(const SettingLookup& setting);

// The grid's sort after each settings load: the first column whose key is OnTimeStamp (any
// letter case), descending, so the newest activation is the top row; none without one.
std::optional<SortColumn> NewestFirstSort(const std::vector<ListColumn>& columns);

// What the control shows for its connection: the grid exactly when a connection is open and
// the server's protocol version was not rejected; otherwise the label, which says why.
struct ConnectionDisplay {
    bool gridVisible = false;
    std::string label;  // 8-bit text
};
ConnectionDisplay ShowConnection(bool anyOpen, bool versionRejected, const std::string& rejectedText);

// The connection display is made once about a second after creation as well: Advance returns
// true on the tick that first passes 999 ms, and never again.
class FirstSecond {
public:
    bool Advance(int elapsedMs);

private:
    int m_elapsed = 0;
    bool m_done = false;
};

}  // namespace alarmcore
