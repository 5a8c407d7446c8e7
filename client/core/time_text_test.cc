#include "client/core/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"

namespace alarmcore {
namespace {

TEST(TimeText, LocalTimesAsTheyAre) {
    TimeTextFormat f;
    EXPECT_EQ(f.Local(0), "");
    EXPECT_EQ(f.Local(-1), "");
    EXPECT_EQ(f.Local(0, 5), "");
    EXPECT_EQ(f.Local(86400 - 1), "1970-01-01 23:59:59");
    EXPECT_EQ(f.Local(1), "1970-01-01 00:00:01");
    EXPECT_EQ(f.Local(1700000000, 5), "2023-11-14 22:13:20.005");
    EXPECT_EQ(f.Local(951782400), "2000-02-29 00:00:00");
    // Past 2038 the low 32 bits read unsigned still give the right date.
    EXPECT_EQ(f.Local(static_cast<int32_t>(static_cast<uint32_t>(2208988800u))), "2040-01-01 00:00:00");
}

// The locale's short date and long time patterns as the desktop writes them: names, the
// 12-hour clock, quoted texts; the zone and milliseconds are left out (the rules add those).
TEST(TimeText, PatternFromTheLocale) {
    TimeTextNames swedish;
    swedish.shortMonths[10] = "nov.";
    swedish.longDays[1] = "tisdag";
    const struct {
        const char* pattern;
        int32_t seconds;
        int millisecond;
        const char* text;
    } cases[] = {
        {"M/d/yy H:mm:ss", 1700000000, -1, "11/14/23 22:13:20"},
        {"M/d/yy h:mm:ss AP t", 1700000000, -1, "11/14/23 10:13:20 PM"},
        {"M/d/yy h:mm:ss AP t", 86400 - 1, 5, "1/1/70 11:59:59.005 PM"},
        {"h:mm ap", 1, -1, "12:00 am"},
        {"h.mm", 1700000000, -1, "22.13"},
        {"dd.MM.yyyy 'kl' HH", 1700000000, -1, "14.11.2023 kl 22"},
        {"yyyy-MM-dd HH:mm:ss t", 1700000000, -1, "2023-11-14 22:13:20"},
        {"'o''clock' ''HH''", 1700000000, -1, "o'clock '22'"},
        {"dddd d MMM yyyy HH:mm:ss.zzz", 1700000000, -1, "tisdag 14 nov. 2023 22:13:20"},
        {"ddd d MMMM", 86400 - 1, -1, "Thu 1 January"},
    };
    for (const auto& c : cases) {
        const bool named = std::string(c.pattern).find("MMM yyyy") != std::string::npos;
        TimeTextFormat f(c.pattern, named ? swedish : TimeTextNames{});
        EXPECT_EQ(f.Local(c.seconds, c.millisecond), c.text) << c.pattern;
    }
}

TEST(TimeText, UtcShownInLocalTime) {
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Stockholm", 1);
    platform::clock::InitTimeZone();
    TimeTextFormat f;
    EXPECT_EQ(f.Utc(1700000000), "2023-11-14 23:13:20");  // winter: UTC+1
    EXPECT_EQ(f.Utc(1690000000), "2023-07-22 06:26:40");  // summer: UTC+2
    EXPECT_EQ(f.Utc(0), "");
    if (old != nullptr) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    platform::clock::InitTimeZone();
}

}  // namespace
}  // namespace alarmcore
