// The report as one self-contained HTML page: no script, no font or image fetched, the
// charts drawn as inline SVG. Written as well-formed XML (every element closed, only the
// five XML entities), so any XML or HTML parser can read it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "tools/alarm-cli/report/report_writers.h"

namespace alarmreport {

namespace {

// Builds the report as one HTML page string: a head with kStyle inlined, a period line, the key
// figures table, the rate chart with its flood table, the top-10 and category bar charts, the
// category table, then chattering, fleeting and stale tables. All report text passes through
// Escape before it is placed in markup or SVG. Charts are inline SVG kWidth pixels wide. Each list
// table is cut to kPageRows rows, and Rows then adds a line counting the rows left out.
constexpr size_t kPageRows = 100;

// Replaces the five XML-special characters with entities. Every other byte, including UTF-8
// sequences, is copied unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Coordinates and lengths in the SVG are written with one decimal.
std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The cell text is escaped, but the class is inserted as given.
std::string Td(const std::string& text, const char* cls = nullptr) {
    return cls != nullptr ? "<td class=\"" + std::string(cls) + "\">" + Escape(text) + "</td>"
                          : "<td>" + Escape(text) + "</td>";
}

std::string HeaderRow(const std::vector<std::string>& names) {
    std::string out = "<tr>";
    for (const std::string& n : names) out += "<th>" + Escape(n) + "</th>";
    return out + "</tr>\n";
}

// Passes a fraction between 0 and 1 to PercentText, whereas the CSV Percent scales by 100 itself.
// A whole of zero gives 0.
std::string Share(int64_t part, int64_t whole) {
    return PercentText(whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0);
}

// A round number at or above value for the top of an axis: 1, 2 or 5 times a power of 10.
double NiceCeiling(double value) {
    if (value <= 0) return 1;
    // Example: for 37, power is 10; 10 and 20 fall short and 50 is returned. For exactly 10, power
    // is 10 and 10 itself is returned.
    double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= value) return m * power;
    }
    return 10 * power;
}

constexpr int kWidth = 960;

// Whole values print without decimals, e.g. 25 gives "25" and 12.5 gives "12.5".
std::string AxisNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v == std::floor(v) ? "%.0f" : "%.1f", v);
    return text;
}

// Alarms per 10 minutes over the whole period, with the flood threshold and the floods.
std::string RateChart(const Report& r) {
    // The plot area is 900 by 202 pixels: 960 - 48 - 12 wide and 260 - 14 - 44 high.
    const int left = 48, right = 12, top = 14, bottom = 44, height = 260;
    const int plotW = kWidth - left - right, plotH = height - top - bottom;
    const size_t n = r.perTenMinuteCounts.size();
    // The time span covers all buckets, and at least one, so xOf never divides by zero when there
    // are no counts.
    const double spanMs = static_cast<double>(std::max<size_t>(n, 1)) * kTenMinutesMs;
    // The top of the y axis is at least kFloodStartAbove + 2, so the flood line stays below it
    // even in a quiet period. It is then rounded up by NiceCeiling.
    const double yMax = NiceCeiling(std::max<double>(static_cast<double>(r.maxTenMinutes), kFloodStartAbove + 2));
    // Times before the first bucket or after the last are clamped to the plot edges.
    auto xOf = [&](int64_t ms) {
        double f = static_cast<double>(ms - r.firstTenMinutesMs) / spanMs;
        return left + std::clamp(f, 0.0, 1.0) * plotW;
    };
    // Zero maps to the bottom of the plot (top + plotH) and yMax to its top.
    auto yOf = [&](double v) { return top + plotH - v / yMax * plotH; };

    std::string svg = "<svg id=\"chart-alarm-rate\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) +
                      "\" role=\"img\" aria-label=\"Alarms per 10 minutes\">\n";
    svg += "<title>Alarms per 10 minutes, with the flood threshold of 10</title>\n";
    // Floods first, as a band behind the bars.
    for (const Flood& f : r.floods) {
        // A flood band is at least 1.5 px wide, so even a very short flood stays visible.
        double x0 = xOf(f.startMs), x1 = std::max(xOf(f.endMs), x0 + 1.5);
        svg += "<rect class=\"flood\" x=\"" + Num(x0) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
               Num(x1 - x0) + "\" height=\"" + std::to_string(plotH) + "\"/>\n";
    }
    // Horizontal grid and the axis values.
    for (int i = 0; i <= 4; ++i) {
        // There are five grid lines, at 0, a quarter, a half, three quarters and the full yMax.
        double v = yMax * i / 4;
        double y = yOf(v);
        svg += "<line class=\"grid\" x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left + plotW) +
               "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) + "\"/>";
        svg += "<text class=\"axis\" x=\"" + std::to_string(left - 6) + "\" y=\"" + Num(y + 4) +
               "\" text-anchor=\"end\">" + AxisNumber(v) + "</text>\n";
    }
    // More periods than pixels: each column shows the busiest period it covers, so no peak
    // is averaged away.
    const size_t columns = std::min<size_t>(n, static_cast<size_t>(plotW));
    // There is at most one column per pixel. With no buckets, columns is 0 and max_element is
    // never called on an empty range.
    for (size_t c = 0; c < columns; ++c) {
        // Example: with 1800 buckets over 900 columns, column c covers buckets 2c and 2c+1. When n
        // is at most plotW, each column covers exactly one bucket.
        size_t from = c * n / columns, to = std::max(from + 1, (c + 1) * n / columns);
        int32_t peak = *std::max_element(r.perTenMinuteCounts.begin() + static_cast<ptrdiff_t>(from),
                                         r.perTenMinuteCounts.begin() + static_cast<ptrdiff_t>(to));
        // Columns whose busiest bucket is empty draw nothing.
        if (peak == 0) continue;
        double x0 = left + static_cast<double>(c) * plotW / static_cast<double>(columns);
        // Bars are at least 1 px wide, with a 1 px gap between them while there are fewer than 200
        // columns.
        double w = std::max(1.0, static_cast<double>(plotW) / static_cast<double>(columns) - (columns < 200 ? 1 : 0));
        double y = yOf(peak);
        // Columns above the flood threshold get the "high" class, which kStyle colours red.
        svg += std::string("<rect class=\"") + (peak > kFloodStartAbove ? "bar high" : "bar") + "\" x=\"" +
               Num(x0) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
               Num(top + plotH - y) + "\"/>\n";
    }
    double yFlood = yOf(kFloodStartAbove);
    svg += "<line class=\"floodline\" x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left + plotW) +
           "\" y1=\"" + Num(yFlood) + "\" y2=\"" + Num(yFlood) + "\"/>\n";
    svg += "<text class=\"floodlabel\" x=\"" + std::to_string(left + plotW - 4) + "\" y=\"" + Num(yFlood - 5) +
           "\" text-anchor=\"end\">flood: more than 10 in 10 minutes</text>\n";
    // Time axis: local days, or hours for a short period.
    const int64_t spanWall = r.toWall - r.fromWall;
    // The axis uses hourly ticks for a period of up to two days and daily ticks beyond that.
    const int64_t unit = spanWall <= 2 * 86400 ? 3600 : 86400;
    const int64_t units = std::max<int64_t>(1, spanWall / unit);
    // Only every n-th tick is labelled so there are about ten labels at most. For example, 30 days
    // gives every = 39 / 10 = 3.
    const int64_t every = std::max<int64_t>(1, (units + 9) / 10);
    int64_t labelled = 0;
    // The first tick is the first whole hour or day in wall-clock seconds after fromWall. Elapsed
    // turns it into timeline milliseconds for xOf.
    for (int64_t wall = (r.fromWall / unit + 1) * unit; wall < r.toWall; wall += unit) {
        double x = xOf(r.timeline.Elapsed(wall) * 1000);
        svg += "<line class=\"tick\" x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" +
               std::to_string(top + plotH) + "\" y2=\"" + std::to_string(top + plotH + 4) + "\"/>";
        // labelled counts all ticks, so labels fall on ticks 0, every, 2 * every and so on.
        if (labelled++ % every == 0) {
            std::tm tm = platform::clock::CalendarOfLocalTimestamp(wall);
            char text[32];
            if (unit == 86400) {
                std::snprintf(text, sizeof text, "%02d-%02d", tm.tm_mon + 1, tm.tm_mday);
            } else {
                std::snprintf(text, sizeof text, "%02d:00", tm.tm_hour);
            }
            svg += "<text class=\"axis\" x=\"" + Num(x) + "\" y=\"" + std::to_string(top + plotH + 17) +
                   "\" text-anchor=\"middle\">" + text + "</text>";
        }
        svg += "\n";
    }
    svg += "<line class=\"base\" x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(left + plotW) +
           "\" y1=\"" + std::to_string(top + plotH) + "\" y2=\"" + std::to_string(top + plotH) + "\"/>\n";
    // The note about merged columns appears only when several buckets share a column.
    svg += "<text class=\"axis\" x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 6) +
           "\">" + std::string(columns < n ? "each bar: the busiest 10 minutes it covers; " : "") +
           "shaded: alarm floods</text>\n";
    return svg + "</svg>\n";
}

// One bar row: label on the left, value for the bar length, and valueText printed after the bar.
struct Bar {
    std::string label;
    int64_t value;
    std::string valueText;
};

// Bars are scaled to the largest value over 560 px (960 - 260 - 120 - 20), e.g. values 40 and 10
// give 560 and 140 px. Because most starts at 1, all-zero input never divides by zero. Each row is
// 24 px high, and the height allows at least one row so the "no alarms" text fits.
std::string BarChart(const std::string& id, const std::string& title, const std::vector<Bar>& bars) {
    const int labelW = 260, rowH = 24, top = 8, valueW = 120;
    const int barMax = kWidth - labelW - valueW - 20;
    const int height = top * 2 + rowH * static_cast<int>(std::max<size_t>(bars.size(), 1));
    int64_t most = 1;
    for (const Bar& b : bars) most = std::max(most, b.value);
    std::string svg = "<svg id=\"" + id + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(kWidth) + " " + std::to_string(height) + "\" role=\"img\" aria-label=\"" +
                      Escape(title) + "\">\n<title>" + Escape(title) + "</title>\n";
    if (bars.empty()) {
        svg += "<text class=\"axis\" x=\"10\" y=\"" + std::to_string(top + 16) + "\">no alarms</text>\n";
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        int y = top + static_cast<int>(i) * rowH;
        // Every bar is at least 1 px long, even for a zero value.
        double w = std::max(1.0, static_cast<double>(b.value) / static_cast<double>(most) * barMax);
        std::string label = b.label;
        // Labels longer than 36 bytes are cut to 35 bytes plus "~".
        if (label.size() > 36) label = label.substr(0, 35) + "~";
        svg += "<text class=\"label\" x=\"" + std::to_string(labelW - 8) + "\" y=\"" + std::to_string(y + 16) +
               "\" text-anchor=\"end\">" + Escape(label) + "</text>";
        svg += "<rect class=\"hbar\" x=\"" + std::to_string(labelW) + "\" y=\"" + std::to_string(y + 4) +
               "\" width=\"" + Num(w) + "\" height=\"" + std::to_string(rowH - 8) + "\"/>";
        svg += "<text class=\"value\" x=\"" + Num(labelW + w + 6) + "\" y=\"" + std::to_string(y + 16) + "\">" +
               Escape(b.valueText) + "</text>\n";
    }
    return svg + "</svg>\n";
}

// The class names here must match those emitted in this file: met, manageable and notmet from
// VerdictClass, bar, high, flood and floodline from RateChart, and hbar from BarChart. The
// #chart-categories rule recolours only the category chart, by its id.
const char* kStyle =
    "body{font-family:sans-serif;color:#1d2330;margin:24px auto;max-width:1000px;padding:0 12px}"
    "h1{font-size:22px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px;border-bottom:1px solid #d5dae3;"
    "padding-bottom:4px}p.period{color:#4a5468;margin:0 0 8px}"
    "table{border-collapse:collapse;font-size:13px}th,td{padding:4px 10px;border-bottom:1px solid #e4e8ef;"
    "text-align:left}th{background:#f1f4f8}td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "td.met{color:#17663a;font-weight:bold}td.manageable{color:#8a5a00;font-weight:bold}"
    "td.notmet{color:#b3261e;font-weight:bold}p.note{color:#4a5468;font-size:12px}"
    "svg{display:block;margin:6px 0}"
    ".bar{fill:#3b6fb6}.bar.high{fill:#c8453b}.flood{fill:#f6d2cf}.grid{stroke:#e4e8ef}"
    ".base,.tick{stroke:#7b8496}.floodline{stroke:#c8453b;stroke-dasharray:6 4;stroke-width:1.5}"
    ".floodlabel{fill:#b3261e;font-size:12px}.axis{fill:#4a5468;font-size:11px}"
    ".label{fill:#1d2330;font-size:12px}.value{fill:#4a5468;font-size:12px}.hbar{fill:#3b6fb6}"
    "#chart-categories .hbar{fill:#6a8f3a}";

// Returns a CSS class from kStyle, or an empty string for a value outside the enum.
const char* VerdictClass(Verdict v) {
    switch (v) {
        case Verdict::Met: return "met";
        case Verdict::Manageable: return "manageable";
        case Verdict::NotMet: return "notmet";
    }
    return "";
}

// The rows passed in are already capped at kPageRows by the caller. Beyond that count one more row
// is added, e.g. 130 floods give "... 30 more (see the CSV)".
std::string Rows(size_t total, const std::string& rows) {
    return total > kPageRows ? rows + "<tr><td colspan=\"6\">... " + std::to_string(total - kPageRows) +
                                   " more (see the CSV)</td></tr>\n"
                             : rows;
}

}  // namespace

std::string HtmlReport(const Report& r) {
    const Timeline& tl = r.timeline;
    // The XHTML namespace and the self-closed meta tag keep the page well-formed XML.
    std::string h = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
                    "<meta charset=\"utf-8\"/>\n<title>Alarm performance report</title>\n<style>";
    h += kStyle;
    h += "</style>\n</head>\n<body>\n<h1>Alarm performance report</h1>\n";
    h += "<p class=\"period\">" + Escape(PeriodText(r)) + ": " + std::to_string(r.alarms) +
         " alarms annunciated by " + std::to_string(r.distinctAlarms) + " tags (" +
         std::to_string(r.eventsRead) + " stored events read). Times are local wall-clock time.</p>\n";

    h += "<h2>Key figures</h2>\n<table class=\"kpi\">\n" + HeaderRow({"Metric", "Value", "Target", "Verdict"});
    for (const KpiRow& row : KpiRows(r)) {
        h += "<tr>" + Td(row.metric) + Td(row.value, "num") + Td(row.target) +
             Td(VerdictText(row.verdict), VerdictClass(row.verdict)) + "</tr>\n";
    }
    h += "</table>\n";

    h += "<h2>Alarms per 10 minutes</h2>\n" + RateChart(r);
    h += "<p class=\"note\">Most in any 10 minutes: " + std::to_string(r.maxTenMinutes);
    // The start of the busiest ten minutes is shown only if any alarm occurred.
    if (r.maxTenMinutes > 0) h += " (from " + Escape(WallText(tl, r.maxTenMinutesStartMs)) + ")";
    h += ". Floods: " + std::to_string(r.floods.size()) + ", " + Escape(PercentText(r.floodShare)) +
         " of the time.</p>\n";
    if (!r.floods.empty()) {
        std::string rows;
        for (size_t i = 0; i < r.floods.size() && i < kPageRows; ++i) {
            const Flood& f = r.floods[i];
            // A flood still running at the end of the period shows "(runs on)" in place of an end
            // time.
            rows += "<tr>" + Td(WallText(tl, f.startMs, true)) + Td(f.runsOn ? "(runs on)" : WallText(tl, f.endMs, true)) +
                    Td(DurationText(f.endMs - f.startMs), "num") + Td(std::to_string(f.alarms), "num") +
                    Td(std::to_string(f.peak), "num") + "</tr>\n";
        }
        h += "<table>\n" + HeaderRow({"Flood start", "End", "Duration", kFloodAlarmsCaption, kFloodPeakCaption}) +
             Rows(r.floods.size(), rows) + "</table>\n<p class=\"note\">" + Escape(kFloodCountsNote) + "</p>\n";
    }

    h += "<h2>The 10 most frequent alarms: " + Escape(PercentText(r.top10Share)) + " of all alarms</h2>\n";
    std::vector<Bar> top;
    for (const AlarmCount& c : r.top10) {
        top.push_back({c.tag, c.count, std::to_string(c.count) + " (" + Share(c.count, r.alarms) + ")"});
    }
    h += BarChart("chart-top10", "The 10 most frequent alarms", top);

    h += "<h2>Alarms by category (priority)</h2>\n";
    std::vector<Bar> categories;
    for (const CategoryLoad& c : r.categories) {
        // Alarms without a category are those absent from the live list.
        categories.push_back({c.category ? "Category " + std::to_string(*c.category) : "Not in the live list",
                              c.alarms, std::to_string(c.alarms) + " (" + Share(c.alarms, r.alarms) + ")"});
    }
    h += BarChart("chart-categories", "Alarms by category", categories);
    h += "<table>\n" + HeaderRow({"Category", "Alarms", "Share", "Acknowledged", "Median time to acknowledge",
                                  "90th percentile"});
    for (const CategoryLoad& c : r.categories) {
        h += "<tr>" + Td(CategoryName(c)) + Td(std::to_string(c.alarms), "num") + Td(Share(c.alarms, r.alarms), "num") +
             Td(std::to_string(c.acknowledged), "num") +
             Td(c.medianAckMs ? DurationText(*c.medianAckMs) : "-", "num") +
             Td(c.p90AckMs ? DurationText(*c.p90AckMs) : "-", "num") + "</tr>\n";
    }
    h += "</table>\n<p class=\"note\">The category of an alarm is read from the live list; alarms "
         "removed since are counted apart.</p>\n";

    h += "<h2>Chattering alarms (3 or more activations within 60 s): " + std::to_string(r.chattering.size()) + "</h2>\n";
    if (!r.chattering.empty()) {
        std::string rows;
        for (size_t i = 0; i < r.chattering.size() && i < kPageRows; ++i) {
            const ChatteringAlarm& c = r.chattering[i];
            rows += "<tr>" + Td(c.tag) + Td(std::to_string(c.activations), "num") +
                    Td(std::to_string(c.chatterActivations), "num") + Td(std::to_string(c.episodes), "num") + "</tr>\n";
        }
        h += "<table>\n" + HeaderRow({"Tag", "Activations", "In chatter", "Episodes"}) +
             Rows(r.chattering.size(), rows) + "</table>\n";
    }
    h += "<h2>Fleeting alarms (back to inactive within 1 s): " + std::to_string(r.fleeting.size()) + "</h2>\n";
    if (!r.fleeting.empty()) {
        std::string rows;
        for (size_t i = 0; i < r.fleeting.size() && i < kPageRows; ++i) {
            const FleetingAlarm& f = r.fleeting[i];
            rows += "<tr>" + Td(f.tag) + Td(std::to_string(f.fleeting), "num") + Td(DurationText(f.shortestMs), "num") +
                    "</tr>\n";
        }
        h += "<table>\n" + HeaderRow({"Tag", "Fleeting activations", "Shortest"}) + Rows(r.fleeting.size(), rows) +
             "</table>\n";
    }
    h += "<h2>Stale alarms (more than 24 h): " + std::to_string(r.stale.size()) + "</h2>\n";
    h += "<p class=\"note\">From the live list as read at " +
         Escape(WallText(tl, tl.Elapsed(r.nowWall, true) * 1000)) + ".</p>\n";
    if (!r.stale.empty()) {
        std::string rows;
        for (size_t i = 0; i < r.stale.size() && i < kPageRows; ++i) {
            const StaleAlarm& s = r.stale[i];
            // ageSeconds is scaled to milliseconds for DurationText.
            rows += "<tr>" + Td(s.tag) + Td(StateName(s.state)) + Td(WallText(tl, tl.Elapsed(s.sinceWall) * 1000)) +
                    Td(DurationText(s.ageSeconds * 1000), "num") + "</tr>\n";
        }
        h += "<table>\n" + HeaderRow({"Tag", "State", "Since", "For"}) + Rows(r.stale.size(), rows) + "</table>\n";
    }
    h += "</body>\n</html>\n";
    return h;
}

}  // namespace alarmreport
