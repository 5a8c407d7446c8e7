// The filters the hosting program sets through properties: `TagFilter` and `AreaFilter`
// travel to the server with every alarm list request, `AlarmSourceFilter` decides which
// alarm sources this control uses at all.
#pragma once

#include <string>
#include <string_view>

namespace alarmcore {

struct HostFilters {
    std::string tagFilter;          // comma list of tag beginnings
    std::string areaFilter;         // comma list of areas and ranges
    std::string treeRootFilter;     // the area tree's root, after the "/" of AreaFilter
    std::string alarmSourceFilter;  // comma list of wildcard patterns of source names

    // One trailing "," is removed.
    void SetTagFilter(std::string_view value);
    // "1-39,40-99/Region Nord": the part before the first "/" (one trailing "," removed)
    // is the area filter, the part after it, trimmed, the tree root filter.
    void SetAreaFilter(std::string_view value);
    void SetAlarmSourceFilter(std::string_view value);

    // Whether the alarm source filter lets a source of this name through: an empty filter
    // lets every source through; otherwise the upper-cased name must match one of the
    // upper-cased, trimmed patterns before the first empty one (no "*" is appended).
    bool IncludesSource(std::string_view name) const;

    // Status panel 1 while connected: "TagFilter: K1 AreaFilter: 1-9 (Region Nord)".
    std::string StatusText() const;
};

}  // namespace alarmcore
