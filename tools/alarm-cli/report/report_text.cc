// The report as a table for the terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/alarm-cli/report/report_writers.h"

namespace alarmreport {

namespace {

// Long lists are cut in the terminal; the CSV and the page hold more.
constexpr size_t kTerminalRows = 20;

// Counts UTF-8 code points rather than bytes by skipping continuation bytes (10xxxxxx). A two-byte
// "é" counts as one, so columns line up for non-ASCII tags.
size_t Characters(const std::string& utf8) {
    return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Columns: text padded to width on the left (right for numbers), two blanks between.
class Table {
public:
    explicit Table(std::vector<int> widths) : widths_(std::move(widths)) {}

    // Each row is a two-blank indent followed by cells padded to their widths. Trailing blanks are
    // then dropped, so a left-aligned last column leaves no spaces at the line end. Cells beyond
    // the number of widths are ignored.
    void Row(const std::vector<std::string>& cells) {
        std::string line = "  ";
        for (size_t i = 0; i < cells.size() && i < widths_.size(); ++i) {
            int width = widths_[i];
            std::string cell = cells[i];
            size_t n = Characters(cell);
            size_t w = static_cast<size_t>(std::abs(width));
            // Only a cell that is not the last one is cut. The last cell may run past its width
            // because nothing follows it.
            if (n > w && i + 1 < cells.size()) {
                // Cut by characters, keeping a mark that there is more.
                std::string cut;
                size_t seen = 0;
                for (char c : cell) {
                    bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                    // Stops at the start of the w-th character, so w-1 characters remain and "~"
                    // brings the cell to exactly w. With width 3, "abcdef" becomes "ab~".
                    if (starts && ++seen > w - 1) break;
                    cut.push_back(c);
                }
                cell = cut + "~";
                n = w;
            }
            // A cell at or over its width gets no padding. With width -10, "15" gets eight blanks
            // before it.
            std::string pad(n < w ? w - n : 0, ' ');
            line += width < 0 ? pad + cell : cell + pad;
            if (i + 1 < cells.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text_ += line + "\n";
    }

    std::string Text() const { return text_; }

private:
    // The magnitude of each entry is the column width in characters.
    std::vector<int> widths_;  // negative: aligned right
    std::string text_;
};

// Only lists longer than kTerminalRows get a tail line. With 25 floods, 20 rows are shown followed
// by "... 5 more".
std::string More(size_t total) {
    return total > kTerminalRows ? "  ... " + std::to_string(total - kTerminalRows) + " more\n" : "";
}

}  // namespace

std::string PeriodText(const Report& r) {
    char days[32];
    // With one decimal, a one-day period reads "(1.0 days)".
    std::snprintf(days, sizeof days, "%.1f days", r.calendarDays);
    return WallText(r.timeline, r.fromMs) + " to " + WallText(r.timeline, r.toMs) + " (" + days + ")";
}

std::string CategoryName(const CategoryLoad& load) {
    // An absent category marks alarms whose handle is not in the alarm list.
    return load.category ? std::to_string(*load.category) : "not in the list";
}

// Every section prints its heading and count even when its list is empty, and prints its table
// only when there are rows.
std::string TerminalReport(const Report& r) {
    std::string out = "Alarm performance report, " + PeriodText(r) + "\n";
    out += std::to_string(r.alarms) + " alarms annunciated by " + std::to_string(r.distinctAlarms) +
           " tags (" + std::to_string(r.eventsRead) + " stored events read)\n\n";

    // The last column, the verdict, is never cut.
    Table kpis({44, -10, 24, 10});
    kpis.Row({"Metric", "Value", "Target", "Verdict"});
    for (const KpiRow& row : KpiRows(r)) kpis.Row({row.metric, row.value, row.target, VerdictText(row.verdict)});
    out += kpis.Text();

    out += "\nAlarm floods (more than 10 alarms in 10 minutes, until fewer than 5): " +
           std::to_string(r.floods.size()) + ", " + PercentText(r.floodShare) + " of the time\n";
    if (!r.floods.empty()) {
        Table t({22, 22, -14, -20, -28});
        t.Row({"Start", "End", "Duration", kFloodAlarmsCaption, kFloodPeakCaption});
        // The flood, chattering, fleeting and stale tables stop at kTerminalRows rows, while the
        // top 10 and the categories are printed in full.
        for (size_t i = 0; i < r.floods.size() && i < kTerminalRows; ++i) {
            const Flood& f = r.floods[i];
            t.Row({WallText(r.timeline, f.startMs, true),
                   f.runsOn ? "(runs on)" : WallText(r.timeline, f.endMs, true),
                   DurationText(f.endMs - f.startMs), std::to_string(f.alarms), std::to_string(f.peak)});
        }
        out += t.Text() + More(r.floods.size()) + kFloodCountsNote + "\n";
    }

    out += "\nThe 10 most frequent alarms: " + PercentText(r.top10Share) + " of all alarms\n";
    if (!r.top10.empty()) {
        Table t({3, 32, -8, -8});
        t.Row({"#", "Tag", "Alarms", "Share"});
        for (size_t i = 0; i < r.top10.size(); ++i) {
            const AlarmCount& c = r.top10[i];
            t.Row({std::to_string(i + 1), c.tag, std::to_string(c.count),
                   PercentText(r.alarms > 0 ? static_cast<double>(c.count) / static_cast<double>(r.alarms) : 0)});
        }
        out += t.Text();
    }

    out += "\nChattering alarms (3 or more activations within 60 s): " + std::to_string(r.chattering.size()) + "\n";
    if (!r.chattering.empty()) {
        Table t({32, -11, -10, -8});
        t.Row({"Tag", "Activations", "In chatter", "Episodes"});
        for (size_t i = 0; i < r.chattering.size() && i < kTerminalRows; ++i) {
            const ChatteringAlarm& c = r.chattering[i];
            t.Row({c.tag, std::to_string(c.activations), std::to_string(c.chatterActivations),
                   std::to_string(c.episodes)});
        }
        out += t.Text() + More(r.chattering.size());
    }

    out += "\nFleeting alarms (back to inactive within 1 s): " + std::to_string(r.fleeting.size()) + "\n";
    if (!r.fleeting.empty()) {
        Table t({32, -8, -8});
        t.Row({"Tag", "Fleeting", "Shortest"});
        for (size_t i = 0; i < r.fleeting.size() && i < kTerminalRows; ++i) {
            const FleetingAlarm& f = r.fleeting[i];
            t.Row({f.tag, std::to_string(f.fleeting), DurationText(f.shortestMs)});
        }
        out += t.Text() + More(r.fleeting.size());
    }

    // Now is read as the second pass of a repeated hour, so a now that falls in an hour that came
    // twice is placed at its later pass.
    out += "\nStale alarms (more than 24 h, in the live list at " +
           WallText(r.timeline, r.timeline.Elapsed(r.nowWall, true) * 1000) + "): " +
           std::to_string(r.stale.size()) + "\n";
    if (!r.stale.empty()) {
        Table t({32, 22, 17, -12});
        t.Row({"Tag", "State", "Since", "For"});
        for (size_t i = 0; i < r.stale.size() && i < kTerminalRows; ++i) {
            const StaleAlarm& s = r.stale[i];
            // Elapsed gives seconds, while WallText and DurationText take milliseconds here, hence
            // the factor of 1000.
            t.Row({s.tag, StateName(s.state), WallText(r.timeline, r.timeline.Elapsed(s.sinceWall) * 1000),
                   DurationText(s.ageSeconds * 1000)});
        }
        out += t.Text() + More(r.stale.size());
    }

    out += "\nAlarms by category (priority) and time to acknowledge\n";
    if (!r.categories.empty()) {
        Table t({16, -8, -8, -12, -14, -14});
        t.Row({"Category", "Alarms", "Share", "Acknowledged", "Median", "90th pct"});
        for (const CategoryLoad& c : r.categories) {
            t.Row({CategoryName(c), std::to_string(c.alarms),
                   PercentText(r.alarms > 0 ? static_cast<double>(c.alarms) / static_cast<double>(r.alarms) : 0),
                   std::to_string(c.acknowledged), c.medianAckMs ? DurationText(*c.medianAckMs) : "-",
                   c.p90AckMs ? DurationText(*c.p90AckMs) : "-"});
        }
        out += t.Text();
    }
    return out;
}

}  // namespace alarmreport
