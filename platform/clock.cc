#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform::clock {

int64_t UtcNow() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t LocalTimestamp(int64_t utcSeconds) {
    // The zone's standard offset plus one hour while daylight saving is in force: the same
    // rule the stored files have always used, so old records keep their meaning even in a
    // zone whose daylight saving shift is not one hour.
    std::tm local = LocalCalendar(utcSeconds);
    return utcSeconds - static_cast<int64_t>(timezone) + (local.tm_isdst > 0 ? 3600 : 0);
}

int CurrentMillisecond() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() %
                            1000);
}

void InitTimeZone() { tzset(); }

bool TryLocalCalendar(int64_t utcSeconds, std::tm& out) {
    time_t t = static_cast<time_t>(utcSeconds);
    return localtime_r(&t, &out) != nullptr;
}

std::tm LocalCalendar(int64_t utcSeconds) {
    std::tm out{};
    time_t t = static_cast<time_t>(utcSeconds);
    localtime_r(&t, &out);
    return out;
}

std::tm CalendarOfLocalTimestamp(int64_t localSeconds) {
    std::tm out{};
    time_t t = static_cast<time_t>(localSeconds);
    // A time beyond what the calendar can hold gives the zero calendar, never garbage.
    if (gmtime_r(&t, &out) == nullptr) out = std::tm{};
    return out;
}

int64_t LocalTimestampOfCalendar(int year, int month, int day, int hour, int minute, int second) {
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int64_t y = int64_t{year} - (month <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform::clock
