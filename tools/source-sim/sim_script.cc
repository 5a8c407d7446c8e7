/*
 * Turns an event script into ScriptedEvent records, one for each line that is not blank and does
 * not start with '#'. Each line is trimmed and split on ';' or tab, then checked. Its event name
 * is matched, ignoring case, against EventTypeName of each type from kInActive to kEnable. Its
 * optional time is read by ParseStamp into a Stamp. LoadEventScript reads the file and prefixes
 * any error with its path. Parsing stops at the first bad line, and events from earlier lines stay
 * appended to the caller's vector.
 */
#include "tools/source-sim/sim_script.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace sourcesim {

namespace {

// Strips only spaces and '\r', so CRLF line ends go away; tabs are kept because they separate
// fields.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseStamp(std::string_view text, Stamp& out) {
    std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0, used = 0;
    // The first %n records the length after the seconds, and the second overwrites it only when
    // ".mmm" follows. %n adds nothing to the count, so 6 means no milliseconds and 7 means with
    // them. For "…00:30:00x" the result is 6 and used is 19 against a size of 20, so the line is
    // rejected.
    int fields = std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n.%3d%n", &y, &mo, &d, &h, &mi, &sec, &used, &ms, &used);
    if ((fields != 6 && fields != 7) || static_cast<size_t>(used) != s.size()) return false;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
        sec > 59 || ms < 0 || ms > 999) {
        return false;
    }
    out = {platform::clock::LocalTimestampOfCalendar(y, mo, d, h, mi, sec), ms};
    return true;
}

}  // namespace

bool ParseEventScript(std::string_view text, std::vector<ScriptedEvent>& events, std::string& error) {
    const std::string utf8OrAnsi(text);
    int lineNumber = 0;
    size_t at = 0;
    // "<=" also takes the text after the last '\n'; for text ending in '\n' that piece is empty
    // and skipped.
    while (at <= utf8OrAnsi.size()) {
        size_t end = utf8OrAnsi.find('\n', at);
        if (end == std::string::npos) end = utf8OrAnsi.size();
        std::string_view line = Trim(std::string_view(utf8OrAnsi).substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        size_t from = 0;
        // Reaching i == size closes the last field, so "P1;Active;" gives three fields with an
        // empty time.
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ';' || line[i] == '\t') {
                fields.push_back(Trim(line.substr(from, i - from)));
                from = i + 1;
            }
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty()) {
            error = where + "expected tag;event;time";
            return false;
        }
        ScriptedEvent e;
        e.tag = platform::text::FileTextToAnsi(std::string(fields[0]));
        e.type = kNoEvent;
        for (int type = kInActive; type <= kEnable; ++type)
            if (platform::text::EqualsNoCase(fields[1], EventTypeName(type))) e.type = type;
        if (e.type == kNoEvent) {
            error = where + "unknown event '" + std::string(fields[1]) + "'";
            return false;
        }
        // An empty third field leaves `at` unset, exactly like a missing one.
        if (fields.size() == 3 && !fields[2].empty()) {
            Stamp s;
            if (!ParseStamp(fields[2], s)) {
                error = where + "time must be YYYY-MM-DD hh:mm:ss[.mmm]";
                return false;
            }
            e.at = s;
        }
        events.push_back(std::move(e));
    }
    return true;
}

bool LoadEventScript(const std::string& path, std::vector<ScriptedEvent>& events, std::string& error) {
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    if (!ParseEventScript(text, events, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace sourcesim
