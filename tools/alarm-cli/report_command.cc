#include "tools/alarm-cli/report_command.h"

#include <climits>
#include <cstdio>

#include "platform/clock.h"
#include "platform/fs.h"
#include "protocol/client_protocol.h"
#include "tools/alarm-cli/alarm_table.h"
#include "tools/alarm-cli/client_link.h"
#include "tools/alarm-cli/report/report_writers.h"

namespace alarmcli {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kDefaultDays = 30;

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "alarm-cli: %s\n", message.c_str());
    return code;
}

void Keep(const Packet& packet, AlarmTable& table) {
    if (packet.type == protocol::PACKET_TYPE_ALARM) {
        AlarmRow row;
        if (DecodeAlarmPacket(packet.Data(), packet.Size(), row)) table.Apply(row);
    } else if (packet.type == protocol::PACKET_TYPE_ALARM_STATUS) {
        int32_t handle = 0;
        AlarmStatus status;
        if (DecodeAlarmStatusPacket(packet.Data(), packet.Size(), handle, status)) table.ApplyStatus(handle, status);
    }
}

// Wire times are the low 32 bits; read unsigned they hold until 2106.
int64_t WireTime(int32_t t) { return static_cast<int64_t>(static_cast<uint32_t>(t)); }

}  // namespace

bool ParseReportPeriod(const std::string* from, const std::string* to, ReportOptions& o,
                       std::string& error) {
    for (const std::string* text : {from, to}) {
        if (text == nullptr) continue;
        int64_t seconds = 0;
        if (!ParseLocalTime(*text, seconds) || seconds > INT32_MAX) {
            error = std::string(text == from ? "--from" : "--to") +
                    " takes \"YYYY-MM-DD hh:mm\" or \"YYYY-MM-DD\"";
            return false;
        }
        // "--to 2024-05-01" takes in the whole of that day, as people read it.
        if (text == to && text->size() == 10) seconds += kDay;
        (text == from ? o.from : o.to) = seconds;
    }
    if (to == nullptr) o.to = platform::clock::LocalNow() + 1;
    if (from == nullptr) o.from = o.to - kDefaultDays * kDay;
    if (o.from >= o.to) {
        error = "--from must be before --to";
        return false;
    }
    if (o.from <= 0 || o.to - 1 > INT32_MAX) {
        error = "the period must lie between 1970 and 2038";
        return false;
    }
    return true;
}

int RunReport(const CommonOptions& common, const ReportOptions& options) {
    const int timeoutMs = common.timeoutSeconds * 1000;
    ClientLink link;
    std::string error;
    if (!link.Open(common.host, common.port, common.user, timeoutMs, error)) {
        return Fail(error, kExitConnection);
    }
    std::vector<int32_t> sources = options.sources;
    if (sources.empty()) {
        for (const SourceInfo& s : link.Sources()) sources.push_back(s.index);
    }
    for (int32_t index : sources) {
        if (link.FindSource(index) == nullptr) {
            return Fail("the server has no alarm source " + std::to_string(index), kExitUsage);
        }
    }
    auto lost = [&](ReadResult result) {
        return Fail(result == ReadResult::Closed
                        ? "connection to " + link.Endpoint() + " closed"
                        : "no answer from " + link.Endpoint() + " within " +
                              std::to_string(common.timeoutSeconds) + " s",
                    kExitConnection);
    };

    // The live list, normal alarms included: it names the alarms of the history and gives
    // their categories, and its unfinished alarms are the stale ones.
    AlarmTable table(true);
    protocol::ClientPacketBuilder list;
    list.String(options.tagFilter).String(options.areaFilter).Int32(-1);
    list.Int32(static_cast<int32_t>(sources.size()));
    for (int32_t index : sources) list.Int32(index);
    if (!link.Send(protocol::PACKET_TYPE_GET_ALL_ALARMS, list.Payload())) return lost(ReadResult::Closed);
    Packet packet;
    for (;;) {
        ReadResult result = link.Next(packet, timeoutMs);
        if (result != ReadResult::Packet) return lost(result);
        if (packet.type == protocol::PACKET_TYPE_ALARMS_END) break;
        Keep(packet, table);
    }

    alarmreport::ReportInput input;
    input.fromWall = options.from;
    input.toWall = options.to;
    // One query per source, each ended by its own mark; the server's end time is inclusive.
    for (int32_t index : sources) {
        protocol::ClientPacketBuilder b;
        b.Int32(index).Int32(-1).String(options.tagFilter).String(options.areaFilter).Int32(0);
        b.Int32(static_cast<int32_t>(options.from)).Int32(static_cast<int32_t>(options.to - 1));
        if (!link.Send(protocol::PACKET_TYPE_GET_HISTORY, b.Payload())) return lost(ReadResult::Closed);
    }
    size_t ends = 0;
    HistoryRecord record;
    while (ends < sources.size()) {
        ReadResult result = link.Next(packet, timeoutMs);
        if (result != ReadResult::Packet) return lost(result);
        if (packet.type == protocol::PACKET_TYPE_HISTORY_END) {
            ++ends;
        } else if (packet.type == protocol::PACKET_TYPE_HISTORY) {
            if (!DecodeHistory(packet.Data(), packet.Size(), record)) continue;
            if (record.eventType != alarmreport::kEventActive && record.eventType != alarmreport::kEventInActive &&
                record.eventType != alarmreport::kEventAcked) {
                continue;
            }
            input.events.push_back({WireTime(record.time), record.handle,
                                    static_cast<int16_t>(std::clamp(record.millisecond, 0, 999)),
                                    static_cast<int16_t>(record.eventType)});
        } else {
            Keep(packet, table);
        }
    }

    input.nowWall = platform::clock::LocalNow();
    for (const AlarmRow* row : table.VisibleRows()) {
        alarmreport::AlarmInfo& info = input.alarms[row->Handle];
        info.tag = DisplayText(row->Tag);
        info.category = row->Category;
        info.area = row->Area;
        info.state = row->Status.State;
        info.activeTime = WireTime(row->Status.ActiveTime);
        info.disabledTime = WireTime(row->Status.DisabledTime);
    }
    // Zones differ from UTC by at most 14 hours: two days either side hold every shift.
    input.shifts = alarmreport::FindClockShifts(options.from - 2 * kDay,
                                                std::max(options.to, input.nowWall) + 2 * kDay,
                                                platform::clock::LocalTimestamp);

    alarmreport::Report report = alarmreport::ComputeReport(input);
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
