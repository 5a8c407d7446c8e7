/*
 * Parses the report period and runs the report over a CliSession. ParseReportPeriod turns --from
 * and --to into a half-open [from, to) range of local wall-clock seconds. RunReport then opens the
 * session with the tag, area and source filters and waits for both live lists. It sends one
 * history query per source and keeps the active, inactive and acked events until every source's
 * end mark has arrived. Those events, the visible live rows and the clock shifts around the period
 * go to ComputeReport, whose result is printed as CSV or terminal text and can also be written as
 * an HTML page.
 */
#include "tools/alarm-cli/report_command.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "platform/clock.h"
#include "platform/fs.h"
#include "protocol/client_protocol.h"
#include "tools/alarm-cli/alarm_table.h"
#include "tools/alarm-cli/cli_session.h"
#include "tools/alarm-cli/report/report_writers.h"

namespace alarmcli {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kDefaultDays = 30;

// Prints the message and hands back the exit code, so each caller can fail in a single return.
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "alarm-cli: %s\n", message.c_str());
    return code;
}

// Wire times are the low 32 bits; read unsigned they hold until 2106.
int64_t WireTime(int32_t t) { return static_cast<int64_t>(static_cast<uint32_t>(t)); }

}  // namespace

bool ParseReportPeriod(const std::string* from, const std::string* to, ReportOptions& o,
                       std::string& error) {
    for (const std::string* text : {from, to}) {
        if (text == nullptr) continue;
        int64_t seconds = 0;
        // Times above INT32_MAX are refused because the history request carries them as 32-bit
        // values.
        if (!ParseLocalTime(*text, seconds) || seconds > INT32_MAX) {
            error = std::string(text == from ? "--from" : "--to") +
                    " takes \"YYYY-MM-DD hh:mm\" or \"YYYY-MM-DD\"";
            return false;
        }
        // "--to 2024-05-01" takes in the whole of that day, as people read it.
        if (text == to && text->size() == 10) seconds += kDay;
        (text == from ? o.from : o.to) = seconds;
    }
    // Now + 1 keeps the current second inside the half-open range.
    if (to == nullptr) o.to = platform::clock::LocalNow() + 1;
    // The default start is 30 days before the end: with to = T, from = T - 2592000.
    if (from == nullptr) o.from = o.to - kDefaultDays * kDay;
    if (o.from >= o.to) {
        error = "--from must be before --to";
        return false;
    }
    // The check uses to - 1 because the server receives the last included second, not the
    // exclusive end.
    if (o.from <= 0 || o.to - 1 > INT32_MAX) {
        error = "the period must lie between 1970 and 2038";
        return false;
    }
    return true;
}

int RunReport(const CommonOptions& common, const ReportOptions& options) {
    const int timeoutMs = common.timeoutSeconds * 1000;
    CliSession session;
    session.Filters().SetTagFilter(options.tagFilter);
    session.Filters().SetAreaFilter(options.areaFilter);
    session.OnlySources(std::set<int32_t>(options.sources.begin(), options.sources.end()));
    std::string error;
    if (!session.Open(common.host, common.port, common.user, timeoutMs, error)) {
        return Fail(error, kExitConnection);
    }
    std::vector<int32_t> sources = options.sources;
    // With no --source given, every source of the model that is not a placeholder is reported.
    if (sources.empty()) {
        for (const alarmcore::cAlarmSource& s : session.Model().Sources()) {
            if (!s.m_Placeholder) sources.push_back(SourceIndexOfHandle(s.m_HandlePrefix));
        }
    }
    // All sources are checked before any query is sent, so an unknown index fails before history
    // traffic begins.
    for (int32_t index : sources) {
        if (session.FindSource(index) == nullptr) {
            return Fail("the server has no alarm source " + std::to_string(index), kExitUsage);
        }
    }
    auto lost = [&](ReadResult result) {
        return Fail(result == ReadResult::Closed
                        ? "connection to " + session.Endpoint() + " closed"
                        : "no answer from " + session.Endpoint() + " within " +
                              std::to_string(common.timeoutSeconds) + " s",
                    kExitConnection);
    };

    // The live list, normal alarms included: it names the alarms of the history and gives
    // their categories, and its unfinished alarms are the stale ones. The control's own list
    // comes first, then the list of every alarm tag.
    AlarmRows rows(session.Model(), true);
    Event event;
    // The loop counts list ends: the first triggers the request for all alarm tags, and the second
    // ends the wait. Events of any other kind are skipped here.
    for (int lists = 0; lists < 2;) {
        ReadResult result = session.Next(event, timeoutMs);
        if (result != ReadResult::Event) return lost(result);
        if (event.kind != Event::ListEnd) continue;
        if (++lists == 1 && !session.RequestAllAlarmTags()) return lost(ReadResult::Closed);
    }

    alarmreport::ReportInput input;
    input.fromWall = options.from;
    input.toWall = options.to;
    // One query per source, each ended by its own mark; the server's end time is inclusive.
    for (int32_t index : sources) {
        // For [1000, 2000) the request asks for 1000 through 1999.
        protocol::HistoryRequest request{index, -1, options.tagFilter, options.areaFilter, 0,
                                         static_cast<int32_t>(options.from), static_cast<int32_t>(options.to - 1)};
        if (!session.Send(protocol::PACKET_TYPE_GET_HISTORY, protocol::EncodeHistoryRequest(request))) return lost(ReadResult::Closed);
    }
    size_t ends = 0;
    HistoryRecord record;
    // Each HISTORY_END counts once, so the loop ends after one end mark per query sent.
    while (ends < sources.size()) {
        ReadResult result = session.Next(event, timeoutMs);
        if (result != ReadResult::Event) return lost(result);
        if (event.kind != Event::ViewPacket) continue;
        if (event.type == protocol::PACKET_TYPE_HISTORY_END) {
            ++ends;
        } else if (event.type == protocol::PACKET_TYPE_HISTORY) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(event.payload.data());
            // Records that do not decode are dropped without a message.
            if (!DecodeHistoryRecord(bytes, event.payload.size(), record)) continue;
            if (record.eventType != alarmreport::kEventActive && record.eventType != alarmreport::kEventInActive &&
                record.eventType != alarmreport::kEventAcked) {
                continue;
            }
            // The millisecond is clamped to 0..999 so that it fits the int16 field.
            input.events.push_back({WireTime(record.time), record.handle,
                                    static_cast<int16_t>(std::clamp(record.millisecond, 0, 999)),
                                    static_cast<int16_t>(record.eventType)});
        }
    }

    // Now is read after the history arrives and is used to judge the unfinished, stale alarms.
    input.nowWall = platform::clock::LocalNow();
    for (const cAlarm* alarm : rows.VisibleRows()) {
        // Entries are keyed by handle, so a repeated handle overwrites the earlier row's values.
        alarmreport::AlarmInfo& info = input.alarms[alarm->m_Handle];
        info.tag = DisplayText(alarm->m_Tag);
        info.category = alarm->m_CategoryRaw;
        info.area = alarm->m_AreaRaw;
        info.state = WireState(*alarm);
        info.activeTime = WireTime(alarm->m_RawTimes.active);
        info.disabledTime = WireTime(alarm->m_RawTimes.disabled);
    }
    // Zones differ from UTC by at most 14 hours: two days either side hold every shift.
    input.shifts = alarmreport::FindClockShifts(options.from - 2 * kDay,
                                                std::max(options.to, input.nowWall) + 2 * kDay,
                                                platform::clock::LocalTimestamp);

    alarmreport::Report report = alarmreport::ComputeReport(input);
    // The text goes to stdout before the page is written, so a failed HTML write still leaves the
    // printed report.
    std::string text = options.csv ? alarmreport::CsvReport(report) : alarmreport::TerminalReport(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!options.htmlFile.empty()) {
        if (!platform::fs::ReplaceFileAtomically(options.htmlFile, alarmreport::HtmlReport(report))) {
            return Fail("could not write " + options.htmlFile, kExitUsage);
        }
        std::fprintf(stderr, "alarm-cli: report page written to %s\n", options.htmlFile.c_str());
    }
    return kExitOk;
}

}  // namespace alarmcli
