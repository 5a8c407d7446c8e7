// The stored filters: the private ones in the operator's own "LocalFilters.ini" (data
// folder, section "General", one line "name=field=expression" each) and the table of the
// common ones the server sends. A key with an empty value is a deleted private filter.
//
// The private file is read by a small line reader of its own, limited to 10 240 characters
// and 100 filters; it is written through platform/ini, which replaces the file atomically.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace alarmcore {

struct NamedFilter {
    std::string name;
    std::string definition;  // "<field>=<expression>"
};

// At most 100 filters, in the order they came; the menu's commands are base + position.
class FilterTable {
public:
    static constexpr size_t kMaxEntries = 100;
    void Clear() { entries_.clear(); }
    // False (and nothing stored) once the table is full.
    bool Add(std::string name, std::string definition);
    const std::vector<NamedFilter>& Entries() const { return entries_; }
    const NamedFilter* At(int position) const;

private:
    std::vector<NamedFilter> entries_;
};

constexpr size_t kPrivateFilterReadLimit = 10240;
constexpr const char* kPrivateFilterFile = "LocalFilters.ini";
constexpr const char* kFilterSection = "General";

// DataFolder() + "LocalFilters.ini".
std::string PrivateFiltersPath();

// The kept lines of one section: found by a line "[name]" (letter case ignored), then each
// following line trimmed until the next "[...]" line; empty lines and ";" lines skipped.
// Each line is followed by one NUL; a line that would take the text beyond limit ends the
// reading. A missing or unreadable file gives "".
std::string ReadPrivateFilterSection(const std::string& path, std::string_view section,
                                     size_t limit = kPrivateFilterReadLimit);

// The private filter table from the reader's text: "name=definition" lines with a
// non-empty definition, at most 100. A definition the INI writer quoted (it had blanks at an
// end) is read without its quotes.
FilterTable PrivateFilterTable(std::string_view sectionText);
inline FilterTable LoadPrivateFilters(const std::string& path) {
    return PrivateFilterTable(ReadPrivateFilterSection(path, kFilterSection));
}

// Why a name or definition can not be stored, in the operator's words; "" when it can.
// The rule is the INI file's own (platform/ini), shared with the server.
std::string FilterNameProblem(std::string_view name, std::string_view definition);

// Writes or replaces the key; a deleted filter keeps its key with an empty value. False
// when the file could not be written.
bool SavePrivateFilter(const std::string& path, std::string_view name, std::string_view definition);
bool DeletePrivateFilter(const std::string& path, std::string_view name);

}  // namespace alarmcore
