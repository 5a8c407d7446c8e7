#include "client/core/time_text.h"

#include "platform/clock.h"

namespace alarmcore {

namespace {

bool IsNever(int32_t seconds) { return seconds == 0 || seconds == -1; }

// Days since 1970-01-01 into the civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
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

TimeTextFormat::TimeTextFormat(const std::string& pattern) : pattern_(pattern) {
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        size_t run = pattern.find_first_not_of(c, i);
        if (run == std::string::npos) run = pattern.size();
        size_t length = run - i;
        bool field = c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'm' || c == 's';
        if (!field) {
            if (parts_.empty() || parts_.back().field != 0) parts_.push_back(Part{});
            parts_.back().literal.append(pattern, i, length);
        } else {
            Part part;
            part.field = c;
            part.width = c == 'y' ? (length >= 4 ? 4 : 2) : (length >= 2 ? 2 : 1);
            parts_.push_back(part);
        }
        i = run;
    }
}

std::string TimeTextFormat::Format(int year, int month, int day, int hour, int minute,
                                   int second, int millisecond) const {
    std::string out;
    out.reserve(pattern_.size() + 8);
    for (const Part& p : parts_) {
        switch (p.field) {
            case 0: out += p.literal; break;
            case 'y': AppendNumber(out, p.width == 4 ? year : year % 100, p.width); break;
            case 'M': AppendNumber(out, month, p.width); break;
            case 'd': AppendNumber(out, day, p.width); break;
            case 'H': AppendNumber(out, hour, p.width); break;
            case 'm': AppendNumber(out, minute, p.width); break;
            case 's': AppendNumber(out, second, p.width); break;
        }
    }
    if (millisecond >= 0) {
        out.push_back('.');
        AppendNumber(out, millisecond > 999 ? 999 : millisecond, 3);
    }
    return out;
}

std::string TimeTextFormat::Local(int32_t seconds, int millisecond) const {
    if (IsNever(seconds)) return {};
    const int64_t s = static_cast<uint32_t>(seconds);
    int year = 0, month = 0, day = 0;
    CivilFromDays(s / 86400, year, month, day);
    const int64_t rest = s % 86400;
    return Format(year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60), millisecond);
}

std::string TimeTextFormat::Utc(int32_t seconds) const {
    if (IsNever(seconds)) return {};
    std::tm tm = platform::clock::LocalCalendar(static_cast<uint32_t>(seconds));
    return Format(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, -1);
}

}  // namespace alarmcore
