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

TEST(TimeText, PatternFromTheHost) {
    TimeTextFormat us("M/d/yy H:mm:ss");
    EXPECT_EQ(us.Local(1700000000), "11/14/23 22:13:20");
    TimeTextFormat literal("dd.MM.yyyy 'kl' HH");
    EXPECT_EQ(literal.Local(1700000000), "14.11.2023 'kl' 22");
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
