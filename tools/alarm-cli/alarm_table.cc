/*
 * Turns alarms from the model into text for a command-line tool: cleaned display text, a
 * fixed-width table line and a CSV line, plus parsing of a typed date and time. DisplayText
 * removes control characters before any text is shown. CutToWidth and FitColumn measure UTF-8 text
 * by counting lead bytes, and JoinColumns pads the table columns with them. AlarmRows keeps, for
 * each handle, the last CSV line and whether the alarm was shown; Note compares against that to
 * report Added, Removed or Changed. VisibleRows lists the shown alarms, newest activation first.
 */
#include "tools/alarm-cli/alarm_table.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/text.h"

namespace alarmcli {

using protocol::ClientPayloadReader;

// Server text may hold anything, including escape sequences. Line breaks survive only
// where the caller asks for them (CSV quotes them).
std::string DisplayText(std::string_view ansi, bool keepLineBreaks) {
    // The text is converted to UTF-8 first so that the byte checks below see UTF-8 sequences.
    std::string utf8 = platform::text::AnsiToUtf8(ansi);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Bytes below 0x20 and DEL become a space; only '\n' and '\r' are kept, and only when
        // keepLineBreaks is set. For example, a tab always becomes a space.
        if (c < 0x20 || c == 0x7F) {
            bool lineBreak = c == '\n' || c == '\r';
            out.push_back(keepLineBreaks && lineBreak ? static_cast<char>(c) : ' ');
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // C1 controls: the bytes Windows-1252 leaves undefined come through as these.
            out.push_back('?');
            // This skips the second byte of the pair, so the two-byte character becomes a single
            // '?'.
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// This counts code points, not screen cells, so a double-width character counts as one.
size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (char c : utf8) n += IsContinuation(c) ? 0 : 1;
    return n;
}

// The byte offset after the first n characters.
size_t ByteOffsetOfChar(std::string_view utf8, size_t n) {
    // Example: in "aéb" (bytes a, C3, A9, b) with n = 2, the loop counts 'a' and C3, skips A9, and
    // breaks at 'b', returning 3. When n reaches or passes the character count, it returns the
    // full size.
    size_t i = 0;
    for (size_t seen = 0; i < utf8.size(); ++i) {
        if (!IsContinuation(utf8[i])) {
            if (seen == n) break;
            ++seen;
        }
    }
    return i;
}

// Seconds are compared as unsigned, so -1 becomes 0xFFFFFFFF and sorts after every non-negative
// time.
uint32_t SortKey(int32_t seconds) { return static_cast<uint32_t>(seconds); }

}  // namespace

std::string StateText(int32_t state) {
    switch (state) {
        case kStateNormal: return "Normal";
        case kStateActiveUnacked: return "Active unacked";
        case kStateActiveAcked: return "Active acked";
        case kStateInactiveUnacked: return "Inactive unacked";
        case kStateDisabled: return "Disabled";
        case kStateRemoved: return "Removed";
        // Unknown state numbers are shown by number, for example "State 7".
        default: return "State " + std::to_string(state);
    }
}

// The same time texts as the control's, in its default (Swedish) format.
const alarmcore::TimeTextFormat& TimeFormat() {
    // This is built once on first use and shared by every formatting call.
    static const alarmcore::TimeTextFormat format;
    return format;
}

std::string FormatLocalTime(int32_t seconds, int millisecond) {
    return TimeFormat().Local(seconds, millisecond);
}

std::string FormatUtcTime(int32_t seconds) { return TimeFormat().Utc(seconds); }

bool ParseLocalTime(std::string_view text, int64_t& seconds) {
    std::string s(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0;
    // %n does not count toward the return value, so a full match returns 3, 5 or 6. used holds the
    // offset after the last stage that matched. An input with an hour but no minutes returns 4,
    // which the check below rejects.
    int fields = std::sscanf(s.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &y, &mo, &d, &used, &h, &mi,
                             &used, &sec, &used);
    // Exactly the date, the date and minutes, or the date and seconds; nothing after it.
    if ((fields != 3 && fields != 5 && fields != 6) || static_cast<size_t>(used) != s.size()) {
        return false;
    }
    // Day 31 passes here for every month; the tm_mday check after timegm catches short months.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 ||
        h < 0 || mi < 0 || sec < 0) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    time_t t = timegm(&tm);
    // timegm rolls 31 April over into May; such a date was a typing error.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != d) return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

// A deleted alarm reports kStateRemoved whatever GetState says.
int32_t WireState(const cAlarm& alarm) { return alarm.m_IsDeleted ? kStateRemoved : alarm.GetState(); }

// Returns the later of the acked and inactive times, skipping 0, -1 and any time before
// activation, all compared as unsigned. For example, with active 100, acked 150 and inactive 120
// the result is 150. With acked 90 instead, acked is skipped and the result is 120. If both are
// missing the result is 0.
int32_t AckedOrInactiveTime(const cAlarm::RawTimes& s) {
    uint32_t active = SortKey(s.active);
    int32_t best = 0;
    for (int32_t t : {s.acked, s.inActive}) {
        if (t == 0 || t == -1 || SortKey(t) < active) continue;
        if (best == 0 || SortKey(t) > SortKey(best)) best = t;
    }
    return best;
}

std::string CsvField(std::string_view utf8) {
    // A field is quoted when it has a leading or trailing space, a comma, a quote, CR or LF. Inner
    // quotes are doubled, so a"b becomes "a""b".
    bool quote = !utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ');
    for (char c : utf8) {
        if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
    }
    if (!quote) return std::string(utf8);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string CsvHeader() {
    return "handle,source,state,state_text,active_time,inactive_time,acked_time,disabled_time,"
           "disabled_expire_time,tag,name,description,area,category,small_comment,acked_by,"
           "disabled_by,repeated";
}

std::string CsvLine(const cAlarm& a) {
    const cAlarm::RawTimes& t = a.m_RawTimes;
    const int32_t state = WireState(a);
    char handle[16];
    // The handle is written as 0x plus eight uppercase hex digits. That is ten characters plus the
    // NUL, which fits in 16 bytes.
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<uint32_t>(a.m_Handle));
    // This order must match CsvHeader. The acked and disabled times are formatted without
    // milliseconds, and the disabled-expiry time is formatted in UTC.
    std::vector<std::string> fields = {
        handle,
        std::to_string(SourceIndexOfHandle(a.m_Handle)),
        std::to_string(state),
        StateText(state),
        FormatLocalTime(t.active, a.m_ActiveMillisecond),
        FormatLocalTime(t.inActive, a.m_InActiveMillisecond),
        FormatLocalTime(t.acked),
        FormatLocalTime(t.disabled),
        FormatUtcTime(t.disabledExpire),
        DisplayText(a.m_Tag, true),
        DisplayText(a.m_Name, true),
        DisplayText(a.m_Description, true),
        std::to_string(a.m_AreaRaw),
        std::to_string(a.m_CategoryRaw),
        DisplayText(a.m_SmallComment, true),
        DisplayText(a.m_LastAckedBy, true),
        DisplayText(a.m_LastDisabledBy, true),
        std::to_string(a.m_RepeatedSinceLastAck),
    };
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += CsvField(fields[i]);
    }
    return out;
}

// Keeps width-1 characters and adds '~', so the result is exactly width characters long; for
// example, "abcdef" at width 4 becomes "abc~".
std::string CutToWidth(std::string_view utf8, size_t width) {
    if (CharCount(utf8) <= width) return std::string(utf8);
    if (width == 0) return "";
    // A mark at the cut tells the reader that the text goes on.
    return std::string(utf8.substr(0, ByteOffsetOfChar(utf8, width - 1))) + "~";
}

// The cut text is padded with spaces up to width characters.
std::string FitColumn(std::string_view utf8, size_t width) {
    std::string out = CutToWidth(utf8, width);
    size_t n = CharCount(out);
    if (n < width) out.append(width - n, ' ');
    return out;
}

namespace {

// These widths are counted in characters, not bytes.
constexpr size_t kStateWidth = 16;
constexpr size_t kTimeWidth = 19;
constexpr size_t kTagWidth = 24;
constexpr size_t kNameWidth = 24;

// The description is last and is never cut. Trailing spaces are trimmed so that an empty
// description does not leave padding at the end of the line.
std::string JoinColumns(std::string_view state, std::string_view active, std::string_view later,
                        std::string_view tag, std::string_view name, std::string_view description) {
    std::string out = FitColumn(state, kStateWidth);
    out += "  " + FitColumn(active, kTimeWidth);
    out += "  " + FitColumn(later, kTimeWidth);
    out += "  " + FitColumn(tag, kTagWidth);
    out += "  " + FitColumn(name, kNameWidth);
    out += "  ";
    out += description;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string TableHeader() {
    return JoinColumns("State", "Active", "Acked/Inactive", "Tag", "Name", "Description");
}

std::string TableLine(const cAlarm& a) {
    return JoinColumns(StateText(WireState(a)), FormatLocalTime(a.m_RawTimes.active),
                       FormatLocalTime(AckedOrInactiveTime(a.m_RawTimes)), DisplayText(a.m_Tag, false),
                       DisplayText(a.m_Name, false), DisplayText(a.m_Description, false));
}

// An alarm is hidden if it is deleted or if model_.SourceShows rejects it. Normal-state alarms are
// shown only when showNormal_ is set.
bool AlarmRows::Visible(const cAlarm& a) const {
    if (a.m_IsDeleted || !model_.SourceShows(a)) return false;
    return showNormal_ || a.GetState() != kStateNormal;
}

RowChange AlarmRows::Note(const cAlarm& a) {
    // operator[] creates an entry for a handle seen for the first time; entries stay after an
    // alarm disappears.
    Seen& seen = seen_[a.m_Handle];
    const bool wasVisible = seen.visible;
    const bool isVisible = Visible(a);
    std::string line = CsvLine(a);
    // A change is detected by comparing the whole CSV line, so a field that the table does not
    // show also counts as a change.
    const bool changed = line != seen.line;
    seen.visible = isVisible;
    seen.line = std::move(line);
    if (!wasVisible && isVisible) return RowChange::Added;
    if (wasVisible && !isVisible) return RowChange::Removed;
    // A change to an alarm that stays hidden reports None, but the stored line is still updated.
    if (wasVisible && changed) return RowChange::Changed;
    return RowChange::None;
}

// Matching ignores case and returns the first hit in model order. It does not call Visible, so
// deleted or hidden alarms can match.
const cAlarm* AlarmRows::FindTag(std::string_view tagAnsi) const {
    for (size_t i = 0; i < model_.Size(); ++i) {
        const cAlarm& a = model_.At(i);
        if (platform::text::EqualsNoCase(a.m_Tag, tagAnsi)) return &a;
    }
    return nullptr;
}

std::vector<const cAlarm*> AlarmRows::VisibleRows() const {
    std::vector<const cAlarm*> out;
    for (size_t i = 0; i < model_.Size(); ++i) {
        if (Visible(model_.At(i))) out.push_back(&model_.At(i));
    }
    // Rows are sorted by activation second as unsigned, newest first, then by millisecond, then by
    // lower handle. Every tie is broken, so repeated calls give the same order.
    std::sort(out.begin(), out.end(), [](const cAlarm* a, const cAlarm* b) {
        uint32_t ta = SortKey(a->m_RawTimes.active), tb = SortKey(b->m_RawTimes.active);
        if (ta != tb) return ta > tb;
        if (a->m_ActiveMillisecond != b->m_ActiveMillisecond) return a->m_ActiveMillisecond > b->m_ActiveMillisecond;
        return a->m_Handle < b->m_Handle;
    });
    return out;
}

}  // namespace alarmcli
