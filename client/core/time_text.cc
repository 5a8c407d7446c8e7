/*
 * Turns a locale pattern into a list of parts once, in the constructor, so that each call to
 * Format only walks that list. Local derives the calendar fields from the seconds by arithmetic,
 * with no zone. Utc asks the platform clock for the machine's local calendar. Milliseconds, when
 * asked for, go after the last seconds part or at the end.
 */
#include "client/core/time_text.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/clock.h"

namespace alarmcore {

namespace {

bool IsNever(int32_t seconds) { return seconds == 0 || seconds == -1; }

// Days since 1970-01-01 into the civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    // Counts days from a year that starts in March, so a leap day is the last day of its year, in
    // 400-year eras of 146097 days; day 0 gives dayOfYear 306 and mp 10, which maps to month 1,
    // day 1 and bumps the year to 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Negative values print as 0; digits are gathered lowest first, then padded with zeros up to width
// but never cut, so 7 at width 2 gives "07" while 123 at width 2 stays "123".
void AppendNumber(std::string& out, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

TimeTextFormat::TimeTextFormat(const std::string& pattern, TimeTextNames names)
    : pattern_(pattern), names_(std::move(names)) {
    // Each pass consumes either one quoted text or one run of a repeated character.
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            // '' is a quote; otherwise a text up to the next lone quote ('' in it is a quote).
            size_t at = i + 1;
            if (at < pattern.size() && pattern[at] == '\'') {
                AddLiteral("'");
                i = at + 1;
                continue;
            }
            std::string text;
            while (at < pattern.size()) {
                // An unclosed quote runs to the end of the pattern; otherwise i skips the closing
                // quote, so "'o''clock'" becomes the literal o'clock.
                if (pattern[at] == '\'' && at + 1 < pattern.size() && pattern[at + 1] == '\'') {
                    text += '\'';
                    at += 2;
                } else if (pattern[at] == '\'') {
                    break;
                } else {
                    text += pattern[at++];
                }
            }
            AddLiteral(text);
            i = std::min(at + 1, pattern.size());
            continue;
        }
        size_t run = pattern.find_first_not_of(c, i);
        if (run == std::string::npos) run = pattern.size();
        const int length = static_cast<int>(run - i);
        // One part whatever the run's length, and a single P or p after it is swallowed, so "AP"
        // and "ap" each make one part.
        if (c == 'A' || c == 'a') {
            // AP, A, ap, a: the P that follows belongs to it.
            size_t next = run;
            if (next < pattern.size() && (pattern[next] == 'P' || pattern[next] == 'p')) ++next;
            parts_.push_back(Part{c, 1, {}});
            i = next;
            continue;
        }
        if (c == 't') {
            // The zone: left out, with the blank that set it apart.
            if (!parts_.empty() && parts_.back().field == 0) {
                std::string& text = parts_.back().literal;
                while (!text.empty() && text.back() == ' ') text.pop_back();
                if (text.empty()) parts_.pop_back();
            }
            i = run;
            continue;
        }
        if (c == 'z') {
            // With the point or comma that set it apart.
            if (!parts_.empty() && parts_.back().field == 0) {
                std::string& text = parts_.back().literal;
                // So "ss.zzz" loses its point; the milliseconds are added by Format instead.
                if (text.back() == '.' || text.back() == ',') text.pop_back();
                if (text.empty()) parts_.pop_back();
            }
            i = run;
            continue;
        }
        const bool field = c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's';
        if (!field) {
            // Any other character, such as a separator or an unknown letter, is copied as it
            // stands.
            AddLiteral(std::string_view(pattern).substr(i, run - i));
        } else {
            Part part;
            part.field = c;
            // "yyy" counts as two digits, and runs longer than four are cut to four.
            part.width = c == 'y' ? (length >= 4 ? 4 : 2) : std::min(length, 4);
            parts_.push_back(part);
        }
        i = run;
    }
    // h counts 1 to 12 only beside an am/pm text.
    const bool twelveHours =
        std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.field == 'A' || p.field == 'a'; });
    if (!twelveHours)
        for (Part& p : parts_)
            if (p.field == 'h') p.field = 'H';
    // The loop keeps the last seconds part, so milliseconds follow it when a pattern has several.
    for (size_t k = 0; k < parts_.size(); ++k)
        if (parts_[k].field == 's') secondsPart_ = static_cast<int>(k);
}

void TimeTextFormat::AddLiteral(std::string_view text) {
    if (text.empty()) return;
    // Adjacent literals merge into one part, so the zone and millisecond trims only ever need to
    // inspect the part just before them.
    if (parts_.empty() || parts_.back().field != 0) parts_.push_back(Part{});
    parts_.back().literal.append(text);
}

std::string TimeTextFormat::Format(int year, int month, int day, int weekday, int hour, int minute,
                                   int second, int millisecond) const {
    std::string out;
    out.reserve(pattern_.size() + 8);
    auto appendMilliseconds = [&] {
        out.push_back('.');
        AppendNumber(out, millisecond > 999 ? 999 : millisecond, 3);
    };
    for (size_t k = 0; k < parts_.size(); ++k) {
        const Part& p = parts_[k];
        switch (p.field) {
            case 0: out += p.literal; break;
            // "yy" prints the last two digits, for example 23 for 2023.
            case 'y': AppendNumber(out, p.width == 4 ? year : year % 100, p.width); break;
            case 'M':
                // Width 3 takes the short month name and 4 the long one, indexed by month - 1.
                if (p.width >= 3) out += (p.width == 3 ? names_.shortMonths : names_.longMonths)[static_cast<size_t>(month - 1)];
                else AppendNumber(out, month, p.width);
                break;
            case 'd':
                if (p.width >= 3) out += (p.width == 3 ? names_.shortDays : names_.longDays)[static_cast<size_t>(weekday)];
                else AppendNumber(out, day, p.width);
                break;
            case 'H': AppendNumber(out, hour, std::min(p.width, 2)); break;
            // Hour 0 prints as 12 and 13 as 1.
            case 'h': AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, std::min(p.width, 2)); break;
            case 'm': AppendNumber(out, minute, std::min(p.width, 2)); break;
            case 's': AppendNumber(out, second, std::min(p.width, 2)); break;
            case 'A': out += hour < 12 ? names_.am : names_.pm; break;
            case 'a': {
                std::string text = hour < 12 ? names_.am : names_.pm;
                for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                out += text;
                break;
            }
        }
        // The milliseconds are capped at 999 and padded to three digits, so 5 follows the seconds
        // as ".005".
        if (millisecond >= 0 && static_cast<int>(k) == secondsPart_) appendMilliseconds();
    }
    if (millisecond >= 0 && secondsPart_ < 0) appendMilliseconds();
    return out;
}

std::string TimeTextFormat::Local(int32_t seconds, int millisecond) const {
    if (IsNever(seconds)) return {};
    // Read unsigned, so a value past 2038 that went negative as int32 still counts forward.
    const int64_t s = static_cast<uint32_t>(seconds);
    int year = 0, month = 0, day = 0;
    CivilFromDays(s / 86400, year, month, day);
    const int64_t rest = s % 86400;
    // Day 0 gives index 3, Thursday in the Monday-first name tables.
    const int weekday = static_cast<int>((s / 86400 + 3) % 7);  // 1970-01-01 was a Thursday
    return Format(year, month, day, weekday, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60), millisecond);
}

std::string TimeTextFormat::Utc(int32_t seconds) const {
    if (IsNever(seconds)) return {};
    std::tm tm = platform::clock::LocalCalendar(static_cast<uint32_t>(seconds));
    // tm_wday counts from Sunday as 0, and adding 6 modulo 7 moves Sunday to 6 and Monday to 0; no
    // milliseconds are passed.
    return Format(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, (tm.tm_wday + 6) % 7, tm.tm_hour, tm.tm_min,
                  tm.tm_sec, -1);
}

}  // namespace alarmcore
