// Alarm times as the operator reads them.
//
// The server sends times as the low 32 bits of local wall-clock seconds since 1970: they
// are shown as they are, with no zone applied. They are read as unsigned, so they stay
// right past 2038. 0 and -1 mean "never" and give an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace alarmcore {

// A date and time pattern in the locale's manner: yyyy, yy, MM, M, dd, d, HH, H, mm, m, ss
// and s are replaced; everything else is copied. The host sets the operator's format (the
// Qt layer takes it from the locale); the default is the Swedish one.
class TimeTextFormat {
public:
    static constexpr const char* kDefaultPattern = "yyyy-MM-dd HH:mm:ss";

    explicit TimeTextFormat(const std::string& pattern = kDefaultPattern);
    const std::string& Pattern() const { return pattern_; }

    // A local wall-clock time; with millisecond >= 0 followed by "." and three digits.
    std::string Local(int32_t seconds, int millisecond = -1) const;
    // A plain UTC time, shown in this machine's zone.
    std::string Utc(int32_t seconds) const;

private:
    struct Part {
        char field = 0;  // 'y', 'M', 'd', 'H', 'm', 's'; 0 for literal text
        int width = 0;   // digits: 2 or 4 for years, 1 or 2 otherwise
        std::string literal;
    };
    std::string Format(int year, int month, int day, int hour, int minute, int second,
                       int millisecond) const;

    std::string pattern_;
    std::vector<Part> parts_;
};

}  // namespace alarmcore
