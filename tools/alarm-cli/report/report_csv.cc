// The report as CSV: one block per part, each with its own header line and a first column
// that names the part, so a spreadsheet can filter on it.
#include <cstdio>
#include <vector>

#include "tools/alarm-cli/report/report_writers.h"

namespace alarmreport {

namespace {

// Renders a Report as one CSV string made of blocks separated by blank lines. The blocks are
// period and key figures, floods, top 10, chattering, fleeting, stale, categories, and ten-minute
// counts. Each block starts with a header row whose first column is "section", and every data row
// in it carries that block's name in the same column. Each row goes through Line, which quotes
// fields via Field: any field containing a comma, quote, CR or LF is wrapped in quotes with inner
// quotes doubled, so a"b becomes "a""b". Numbers are formatted with snprintf and times with
// WallText.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// Appends the fields joined by commas and ends the row with a newline, so an empty vector yields a
// bare "\n".
void Line(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += Field(fields[i]);
    }
    out.push_back('\n');
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Percent of whole with two decimals, e.g. 3 of 8 gives "37.50". A whole of zero or less gives
// "0.00" instead of dividing by zero.
std::string Percent(int64_t part, int64_t whole) {
    return Fixed(whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0, 2);
}

// The cast to uint32_t prints a negative handle as its 32-bit pattern, e.g. -1 gives "0xFFFFFFFF".
// The output is always 10 characters, which fits the buffer.
std::string Hex(int32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(handle));
    return text;
}

// Milliseconds as seconds with three decimals, e.g. 1500 gives "1.500".
std::string Seconds(int64_t ms) { return Fixed(static_cast<double>(ms) / 1000.0, 3); }

}  // namespace

std::string CsvReport(const Report& r) {
    std::string out;
    const Timeline& tl = r.timeline;
    // The first block has five columns, and the period rows leave target and verdict empty.
    Line(out, {"section", "metric", "value", "target", "verdict"});
    Line(out, {"period", "from", WallText(tl, r.fromMs, true), "", ""});
    Line(out, {"period", "to", WallText(tl, r.toMs, true), "", ""});
    Line(out, {"period", "alarms", std::to_string(r.alarms), "", ""});
    Line(out, {"period", "stored events read", std::to_string(r.eventsRead), "", ""});
    for (const KpiRow& row : KpiRows(r)) {
        Line(out, {"kpi", row.metric, row.value, row.target, VerdictText(row.verdict)});
    }

    // A blank line ends each block, so the next header row starts a new table.
    out.push_back('\n');
    Line(out, {"section", "start", "end", "duration_s", "alarms", "peak_in_10_min", "runs_on"});
    for (const Flood& f : r.floods) {
        // Duration is end minus start in seconds, and runsOn is written as 1 or 0.
        Line(out, {"flood", WallText(tl, f.startMs, true), WallText(tl, f.endMs, true),
                   Seconds(f.endMs - f.startMs), std::to_string(f.alarms), std::to_string(f.peak),
                   f.runsOn ? "1" : "0"});
    }

    out.push_back('\n');
    Line(out, {"section", "rank", "handle", "tag", "alarms", "share_percent"});
    for (size_t i = 0; i < r.top10.size(); ++i) {
        const AlarmCount& c = r.top10[i];
        // Rank counts from 1, and the share is taken against all alarms of the period.
        Line(out, {"top10", std::to_string(i + 1), Hex(c.handle), c.tag, std::to_string(c.count),
                   Percent(c.count, r.alarms)});
    }

    out.push_back('\n');
    Line(out, {"section", "handle", "tag", "activations", "chatter_activations", "episodes"});
    for (const ChatteringAlarm& c : r.chattering) {
        Line(out, {"chattering", Hex(c.handle), c.tag, std::to_string(c.activations),
                   std::to_string(c.chatterActivations), std::to_string(c.episodes)});
    }

    out.push_back('\n');
    Line(out, {"section", "handle", "tag", "fleeting", "shortest_s"});
    for (const FleetingAlarm& f : r.fleeting) {
        Line(out, {"fleeting", Hex(f.handle), f.tag, std::to_string(f.fleeting), Seconds(f.shortestMs)});
    }

    out.push_back('\n');
    Line(out, {"section", "handle", "tag", "state", "since", "age_s"});
    for (const StaleAlarm& s : r.stale) {
        // sinceWall is in wall-clock seconds. Elapsed maps it onto the timeline and the result is
        // scaled to the milliseconds WallText takes.
        Line(out, {"stale", Hex(s.handle), s.tag, StateName(s.state),
                   WallText(tl, tl.Elapsed(s.sinceWall) * 1000, true), std::to_string(s.ageSeconds)});
    }

    out.push_back('\n');
    Line(out, {"section", "category", "alarms", "share_percent", "acknowledged", "median_ack_s", "p90_ack_s"});
    for (const CategoryLoad& c : r.categories) {
        // A missing category or a missing acknowledge statistic becomes an empty field rather than
        // a zero.
        Line(out, {"category", c.category ? std::to_string(*c.category) : "", std::to_string(c.alarms),
                   Percent(c.alarms, r.alarms), std::to_string(c.acknowledged),
                   c.medianAckMs ? Seconds(*c.medianAckMs) : "", c.p90AckMs ? Seconds(*c.p90AckMs) : ""});
    }

    out.push_back('\n');
    Line(out, {"section", "start", "alarms"});
    for (size_t i = 0; i < r.perTenMinuteCounts.size(); ++i) {
        // Bucket i starts i ten-minute spans after the first, e.g. i = 3 starts 30 minutes after
        // firstTenMinutesMs.
        int64_t start = r.firstTenMinutesMs + static_cast<int64_t>(i) * kTenMinutesMs;
        Line(out, {"ten_minutes", WallText(tl, start), std::to_string(r.perTenMinuteCounts[i])});
    }
    return out;
}

}  // namespace alarmreport
