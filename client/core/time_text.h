// Alarm times as the operator reads them.
//
// The server sends times as the low 32 bits of local wall-clock seconds since 1970: they
// are shown as they are, with no zone applied. They are read as unsigned, so they stay
// right past 2038. 0 and -1 mean "never" and give an empty text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace alarmcore {

// What a pattern's names stand for, in the operator's language (8-bit text).
struct TimeTextNames {
    std::array<std::string, 12> shortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonths{"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> shortDays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};  // Monday first
    std::array<std::string, 7> longDays{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    std::string am = "AM", pm = "PM";
};

// A date and time pattern as a locale writes it (Qt's and the desktop's own notation):
// yyyy and yy; M, MM, MMM (short name) and MMMM (long name); d, dd, ddd and dddd (day
// names); H and HH (0 to 23); h and hh (1 to 12 when the pattern has AP, A, ap or a, which
// give the am or pm text, upper or lower case; else 0 to 23); m, mm, s, ss. Text between
// single quotes is copied ('' is a quote), and so is every other character. The zone (t)
// is left out with the blank before it: a time from the server is its local wall-clock
// time, which no zone name of this machine describes. Milliseconds (z, zzz) are left out
// too, with the point before them: the rules of each time add them. The host sets the
// operator's format (the Qt layer takes it from the locale); the default is the Swedish one.
class TimeTextFormat {
public:
    static constexpr const char* kDefaultPattern = "yyyy-MM-dd HH:mm:ss";

    explicit TimeTextFormat(const std::string& pattern = kDefaultPattern, TimeTextNames names = {});
    const std::string& Pattern() const { return pattern_; }

    // A local wall-clock time; with millisecond >= 0 its seconds are followed by "." and
    // three digits (at the end when the pattern has no seconds).
    std::string Local(int32_t seconds, int millisecond = -1) const;
    // A plain UTC time, shown in this machine's zone.
    std::string Utc(int32_t seconds) const;

private:
    struct Part {
        char field = 0;  // 'y', 'M', 'd', 'H', 'h', 'm', 's', 'A' (am/pm), 'a' (lower); 0: literal
        int width = 0;   // the run's length (years: 2 or 4)
        std::string literal;
    };
    void AddLiteral(std::string_view text);
    // weekday: 0 is Monday.
    std::string Format(int year, int month, int day, int weekday, int hour, int minute, int second,
                       int millisecond) const;

    std::string pattern_;
    TimeTextNames names_;
    std::vector<Part> parts_;
    int secondsPart_ = -1;  // the milliseconds follow this part (the last seconds); -1: the end
};

}  // namespace alarmcore
