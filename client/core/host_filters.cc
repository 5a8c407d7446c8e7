/*
 * Stores the filter properties the host sets and answers questions about them. The setters
 * normalise the raw property text. IncludesSource matches a source name against the comma list of
 * wildcard patterns. StatusText builds the status panel line from the tag, area and tree root
 * filters.
 */
#include "client/core/host_filters.h"

#include "client/core/settings_text.h"
#include "client/core/wildcard.h"
#include "platform/text.h"

namespace alarmcore {

namespace {

std::string WithoutTrailingComma(std::string_view value) {
    // Only one comma goes: "K1,," becomes "K1,".
    if (!value.empty() && value.back() == ',') value.remove_suffix(1);
    return std::string(value);
}

}  // namespace

void HostFilters::SetTagFilter(std::string_view value) { tagFilter = WithoutTrailingComma(value); }

void HostFilters::SetAreaFilter(std::string_view value) {
    size_t slash = value.find('/');
    // Without a "/", substr(0, npos) keeps the whole value and the tree root stays empty.
    // "1-39/Region Nord" gives "1-39" and "Region Nord", and the area part is not trimmed.
    areaFilter = WithoutTrailingComma(value.substr(0, slash));
    treeRootFilter = slash == std::string_view::npos ? std::string()
                                                     : std::string(TrimBlanks(value.substr(slash + 1)));
}

void HostFilters::SetAlarmSourceFilter(std::string_view value) {
    alarmSourceFilter = std::string(TrimBlanks(value));
}

bool HostFilters::IncludesSource(std::string_view name) const {
    if (alarmSourceFilter.empty()) return true;
    // The name and each pattern are both upper-cased, so letter case does not count in the match.
    const std::string upperName = platform::text::UpperAnsi(name);
    size_t start = 0;
    for (;;) {
        size_t comma = alarmSourceFilter.find(',', start);
        std::string_view item(alarmSourceFilter);
        item = item.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string pattern = platform::text::UpperAnsi(TrimBlanks(item));
        // An empty item ends the search with false: with "A,,B", B is never tried.
        if (pattern.empty()) return false;
        if (WildcardMatch(upperName, pattern)) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

std::string HostFilters::StatusText() const {
    std::string text;
    if (!tagFilter.empty()) text += " TagFilter: " + tagFilter;
    if (!areaFilter.empty()) text += " AreaFilter: " + areaFilter;
    if (!treeRootFilter.empty()) text += " (" + treeRootFilter + ")";
    // Each part starts with a blank, and the final trim removes the leading one.
    return std::string(TrimBlanks(text));
}

}  // namespace alarmcore
