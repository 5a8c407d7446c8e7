/*
 * Reads and writes the private filter file and holds filter tables. ReadPrivateFilterSection turns
 * one INI section into trimmed lines, each ended by a NUL. PrivateFilterTable splits each of those
 * lines at its first "=" into name and definition and adds them to a FilterTable, stopping once
 * the table is full. Before a write, FilterNameProblem checks a name and definition against the
 * INI rules. SavePrivateFilter and DeletePrivateFilter both go through platform/ini's WriteString.
 */
#include "client/core/filter_store.h"

#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace alarmcore {

bool FilterTable::Add(std::string name, std::string definition) {
    // The capacity check comes first, so a full table stores nothing and a refused Add tells the
    // caller to stop.
    if (entries_.size() >= kMaxEntries) return false;
    entries_.push_back({std::move(name), std::move(definition)});
    return true;
}

const NamedFilter* FilterTable::At(int position) const {
    // Negative and past-the-end positions both give null rather than reaching outside the vector.
    if (position < 0 || static_cast<size_t>(position) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(position)];
}

std::string PrivateFiltersPath() { return store::DataFolder() + kPrivateFilterFile; }

namespace {

// "[name]..." : the name between "[" and the first "]"; false when the line is no header.
bool HeaderName(std::string_view line, std::string_view& name) {
    if (line.empty() || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    // Since the line starts with "[", close is at least 1. "[]" gives an empty name, and any text
    // after the "]" is ignored.
    name = line.substr(1, close - 1);
    return true;
}

}  // namespace

std::string ReadPrivateFilterSection(const std::string& path, std::string_view section, size_t limit) {
    std::string bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) return {};
    // The file's bytes are converted before any line is split, so names are compared and returned
    // in the converted form.
    const std::string text = platform::text::FileTextToAnsi(bytes);
    std::string out;
    bool inSection = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line = TrimBlanks(std::string_view(text).substr(at, end - at));
        // A CRLF line keeps its "\r" past the first trim. It is cut here and the rest trimmed
        // again, so "Dag=10=3\r" gives "Dag=10=3".
        if (!line.empty() && line.back() == '\r') line = TrimBlanks(line.substr(0, line.size() - 1));
        at = end + 1;
        std::string_view name;
        const bool header = HeaderName(line, name);
        // Until a header matches, each line only decides whether the section starts. The matching
        // header line itself is never copied.
        if (!inSection) {
            inSection = header && platform::text::EqualsNoCase(name, section);
            continue;
        }
        // The next header ends the reading, so a later section of the same name is not read.
        if (header) break;
        if (line.empty() || line.front() == ';') continue;
        // The +1 counts the NUL. With limit 30 and 7-character lines, three lines take 24 and the
        // fourth would reach 32, so reading stops there instead of skipping that line.
        if (out.size() + line.size() + 1 > limit) break;
        out.append(line);
        out.push_back('\0');
    }
    return out;
}

FilterTable PrivateFilterTable(std::string_view sectionText) {
    FilterTable table;
    size_t at = 0;
    while (at < sectionText.size()) {
        size_t end = sectionText.find('\0', at);
        if (end == std::string_view::npos) end = sectionText.size();
        std::string_view line = sectionText.substr(at, end - at);
        at = end + 1;
        // Only the first "=" splits. "Natt = 6=K1" gives the name "Natt " and the definition "
        // 6=K1", and neither is trimmed.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view definition = line.substr(eq + 1);
        if (definition.size() >= 2 && definition.front() == '"' && definition.back() == '"')
            definition = definition.substr(1, definition.size() - 2);
        // An empty value marks a deleted filter. A value of just two quotes also ends up empty
        // here and is skipped.
        if (definition.empty()) continue;
        if (!table.Add(std::string(line.substr(0, eq)), std::string(definition))) break;
    }
    return table;
}

std::string FilterNameProblem(std::string_view name, std::string_view definition) {
    if (!platform::ini::IsStorableKeyName(name))
        return "Filternamnet kan inte sparas. Det f\xE5r inte vara tomt, inte inneh\xE5lla \"=\" eller "
               "radbrytningar och inte b\xF6rja med \"[\", \";\" eller \"#\".";
    if (!platform::ini::IsStorableValue(definition))
        return "Filteruttrycket kan inte sparas. Det f\xE5r inte inneh\xE5lla radbrytningar.";
    return {};
}

bool SavePrivateFilter(const std::string& path, std::string_view name, std::string_view definition) {
    return platform::ini::WriteString(path, kFilterSection, std::string(name), std::string(definition));
}

bool DeletePrivateFilter(const std::string& path, std::string_view name) {
    // The key stays in the file with an empty value, which PrivateFilterTable skips as deleted.
    return platform::ini::WriteString(path, kFilterSection, std::string(name), "");
}

}  // namespace alarmcore
