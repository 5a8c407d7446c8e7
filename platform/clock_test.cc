#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Stockholm: CET (UTC+1) in winter, CEST (UTC+2) from the last Sunday of March 01:00 UTC
// to the last Sunday of October 01:00 UTC.
class StockholmTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz != nullptr) saved_ = tz, hadTz_ = true;
        setenv("TZ", "Europe/Stockholm", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string saved_;
    bool hadTz_ = false;
};

struct Instant {
    const char* what;
    int64_t utc;
    int64_t expectedLocal;
};

TEST_F(StockholmTime, LocalTimestampAddsTheSummerHourOnlyWhileItIsInForce) {
    // 2024-03-31 01:00 UTC and 2024-10-27 01:00 UTC are the two changes of 2024.
    const int64_t spring = 1711846800;
    const int64_t autumn = 1729990800;
    const Instant cases[] = {
        {"winter", 1704067200, 1704067200 + 3600},           // 2024-01-01 00:00 UTC
        {"just before spring", spring - 1, spring - 1 + 3600},
        {"spring change", spring, spring + 7200},
        {"just before autumn", autumn - 1, autumn - 1 + 7200},
        {"autumn change", autumn, autumn + 3600},
    };
    for (const Instant& c : cases) {
        EXPECT_EQ(platform::clock::LocalTimestamp(c.utc), c.expectedLocal) << c.what;
    }
}

TEST_F(StockholmTime, CalendarOfLocalTimestampReadsTheWallClock) {
    // 2024-07-01 10:00 UTC is 12:00 in Stockholm.
    int64_t local = platform::clock::LocalTimestamp(1719828000);
    std::tm t = platform::clock::CalendarOfLocalTimestamp(local);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_mday, 1);
    EXPECT_EQ(t.tm_mon, 6);
}

TEST_F(StockholmTime, LocalTimestampOfCalendarIsTheWallClockOnBothSidesOfAChange) {
    // The last second of a summer day and of a winter day are both 23:59:59 on the wall:
    // what the server stores for an event at that moment, and so what a request must send.
    const struct {
        const char* what;
        int64_t utc;  // an instant whose wall-clock reading is the calendar below
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"winter, last second of the day", 1704153599 - 3600, 2024, 1, 1, 23, 59, 59},
        {"summer, last second of the day", 1719878399 - 7200, 2024, 7, 1, 23, 59, 59},
        {"the day of the spring change, midnight", 1711843200 - 3600, 2024, 3, 31, 0, 0, 0},
        {"after the autumn change", 1729998000 - 3600, 2024, 10, 27, 3, 0, 0},
        {"leap day", 1709208000 - 3600, 2024, 2, 29, 12, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::clock::LocalTimestampOfCalendar(c.y, c.mo, c.d, c.h, c.mi, c.s),
                  platform::clock::LocalTimestamp(c.utc))
            << c.what;
        std::tm back = platform::clock::CalendarOfLocalTimestamp(
            platform::clock::LocalTimestampOfCalendar(c.y, c.mo, c.d, c.h, c.mi, c.s));
        EXPECT_EQ(back.tm_hour, c.h) << c.what;
        EXPECT_EQ(back.tm_mday, c.d) << c.what;
    }
    EXPECT_EQ(platform::clock::LocalTimestampOfCalendar(1970, 1, 1, 0, 0, 0), 0);
}

}  // namespace
