// The alarm-management metrics of a period, computed over the annunciated alarms (the
// Active events), with the common targets of the process industries beside them.
//
// Definitions, so that two readers of the report count alike:
// - 10-minute and hour periods are those of the local wall clock, laid on elapsed time
//   (report_timeline.h); periods cut by the start or end of the report still count.
// - Averages divide by the elapsed length of the report (per hour, per 10 minutes) and by
//   its length in calendar days (per day), so a 25-hour autumn day is still one day.
// - A flood begins at the alarm that makes more than 10 in the 10 minutes before it and
//   ends at the moment fewer than 5 remain in the 10 minutes before; a flood still running
//   at the end of the report ends there.
// - Chattering: three or more activations of one alarm within 60 s. Fleeting: back to
//   inactive within 1 s of its activation.
// - Time to acknowledge: from an activation to the next acknowledgement of that alarm,
//   the median and 90th percentile by nearest rank.
// - Stale: active, unacknowledged or disabled for more than 24 h at the time the live list
//   was read.
// - Ties in the top 10 are broken by tag, then handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/alarm-cli/report/report_input.h"
#include "tools/alarm-cli/report/report_timeline.h"

namespace alarmreport {

constexpr int64_t kTenMinutesMs = 600'000;
constexpr int kFloodStartAbove = 10;  // alarms in 10 minutes
constexpr int kFloodEndBelow = 5;
constexpr int kBusyTenMinutesAbove = 10;
constexpr int kBusyHourAbove = 30;
constexpr int64_t kChatterWindowMs = 60'000;
constexpr int kChatterActivations = 3;
constexpr int64_t kFleetingMs = 1'000;
constexpr int64_t kStaleSeconds = 86'400;

struct AlarmCount {
    int32_t handle = 0;
    std::string tag;  // the handle in hexadecimal when the live list no longer has it
    int64_t count = 0;
};

struct Flood {
    int64_t startMs = 0;  // elapsed timeline
    int64_t endMs = 0;
    int64_t alarms = 0;   // activations from its start to its end
    int64_t peak = 0;     // most alarms in the 10 minutes before any moment of it
    bool runsOn = false;  // still a flood at the end of the report
};

// The flood table's two counts, named so that neither reads as the other: a flood's alarms
// are the activations from its start on, while its peak counts the 10 minutes before each
// moment of it, the alarms that set it off included (so 5 alarms beside a peak of 11).
constexpr const char* kFloodAlarmsCaption = "Alarms since start";
constexpr const char* kFloodPeakCaption = "Peak 10 min, lead-up incl.";
constexpr const char* kFloodCountsNote =
    "Alarms since start: activations from the flood's start to its end. Peak 10 min: the most "
    "alarms in the 10 minutes before any moment of the flood, the ones before its start that "
    "set it off included.";

struct ChatteringAlarm {
    int32_t handle = 0;
    std::string tag;
    int64_t activations = 0;         // in the period
    int64_t chatterActivations = 0;  // of those, the ones inside a chatter
    int64_t episodes = 0;            // separate runs of chatter
};

struct FleetingAlarm {
    int32_t handle = 0;
    std::string tag;
    int64_t fleeting = 0;
    int64_t shortestMs = 0;
};

struct StaleAlarm {
    int32_t handle = 0;
    std::string tag;
    int32_t state = 0;
    int64_t sinceWall = 0;   // activation, or the disable for a disabled alarm
    int64_t ageSeconds = 0;  // at the time the live list was read
};

struct CategoryLoad {
    std::optional<int32_t> category;  // none: alarms the live list no longer has
    int64_t alarms = 0;
    int64_t acknowledged = 0;          // activations with a later acknowledgement
    std::optional<int64_t> medianAckMs;
    std::optional<int64_t> p90AckMs;
};

struct Report {
    int64_t fromWall = 0, toWall = 0, nowWall = 0;
    Timeline timeline{{}};
    int64_t fromMs = 0, toMs = 0;  // the period on the elapsed timeline
    int64_t elapsedSeconds = 0;
    double calendarDays = 0;
    int64_t eventsRead = 0;
    int64_t alarms = 0;  // annunciated: Active events

    double perDay = 0, perHour = 0, perTenMinutes = 0;
    // Alarms per 10-minute period; period i begins at firstTenMinutesMs + i * 10 minutes.
    int64_t firstTenMinutesMs = 0;
    std::vector<int32_t> perTenMinuteCounts;
    int64_t maxTenMinutes = 0;
    int64_t maxTenMinutesStartMs = 0;
    int64_t busyTenMinutes = 0;  // periods with more than 10
    int64_t hours = 0;
    int64_t busyHours = 0;  // hours with more than 30
    double busyTenMinutesShare = 0, busyHoursShare = 0;

    std::vector<Flood> floods;
    int64_t floodMs = 0;
    double floodShare = 0;

    std::vector<AlarmCount> top10;
    double top10Share = 0;
    int64_t distinctAlarms = 0;

    std::vector<ChatteringAlarm> chattering;
    std::vector<FleetingAlarm> fleeting;
    std::vector<StaleAlarm> stale;
    std::vector<CategoryLoad> categories;
};

Report ComputeReport(const ReportInput& input);

// One line of the summary: a metric, its common target and whether it is met.
enum class Verdict { Met, Manageable, NotMet };

struct KpiRow {
    std::string metric;
    std::string value;
    std::string target;
    Verdict verdict = Verdict::Met;
};

std::vector<KpiRow> KpiRows(const Report& report);
std::string VerdictText(Verdict verdict);

// "YYYY-MM-DD hh:mm" of an elapsed instant on the report's timeline, marked when it lies
// in the second pass of a repeated hour.
std::string WallText(const Timeline& timeline, int64_t elapsedMs, bool seconds = false);
std::string DurationText(int64_t ms);
std::string PercentText(double share);
std::string StateName(int32_t state);

}  // namespace alarmreport
