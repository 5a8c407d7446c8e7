// The alarm list as alarm-cli shows it: which alarms of the core's model (the same cAlarm
// records the ListView control keeps) are rows, in which order, and their text, table and
// CSV forms.
//
// Text fields hold the bytes as they came off the wire (Windows-1252); they are turned into
// UTF-8 only when formatted for people, so that tags compare exactly as the server compares
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "client/core/alarm_model.h"
#include "protocol/alarm_block.h"
#include "protocol/alarm_vocabulary.h"
#include "protocol/client_protocol.h"
#include "protocol/history_protocol.h"

namespace alarmcli {

using alarmcore::cAlarm;
using protocol::EventTypeName;
using protocol::SourceIndexOfHandle;
using protocol::kStateActiveAcked;
using protocol::kStateActiveUnacked;
using protocol::kStateDisabled;
using protocol::kStateInactiveUnacked;
using protocol::kStateNormal;
using protocol::kStateRemoved;

// The history and statistics answers, decoded as the controls decode them.
using protocol::AlarmStatistics;
using protocol::DecodeStatistics;
using protocol::DecodeHistoryRecord;
using protocol::HistoryRecord;

std::string StateText(int32_t state);
// The state as the server sent it: 4096 for a removed alarm.
int32_t WireState(const cAlarm& alarm);

// Server text made fit for a terminal: UTF-8, with control characters (line breaks
// included unless keepLineBreaks) replaced, so that no byte from the wire can steer the
// terminal.
std::string DisplayText(std::string_view ansi, bool keepLineBreaks = false);

// A local wall-clock time as "YYYY-MM-DD hh:mm:ss" (with ".mmm" when millisecond >= 0);
// empty for 0 and -1, which the server uses for "never".
std::string FormatLocalTime(int32_t seconds, int millisecond = -1);
// A UTC time shown in this machine's zone; empty for 0 and -1.
std::string FormatUtcTime(int32_t seconds);
// "YYYY-MM-DD", "YYYY-MM-DD hh:mm" or "YYYY-MM-DD hh:mm:ss" read as local wall-clock time,
// the form in which the server keeps its times.
bool ParseLocalTime(std::string_view text, int64_t& seconds);

// The time shown beside the activation: the acknowledgement or the return to normal,
// whichever came last, as long as it belongs to the current activation.
int32_t AckedOrInactiveTime(const cAlarm::RawTimes& times);

// One CSV field: quoted when it holds a separator, a quote, a line break or edge blanks.
std::string CsvField(std::string_view utf8);
std::string CsvHeader();
std::string CsvLine(const cAlarm& alarm);

// Fixed-width columns for the terminal; widths count characters, not bytes.
std::string TableHeader();
std::string TableLine(const cAlarm& alarm);
// Cuts or pads UTF-8 text to exactly width characters.
std::string FitColumn(std::string_view utf8, size_t width);
// Cuts UTF-8 text after at most width characters.
std::string CutToWidth(std::string_view utf8, size_t width);

// What an update did to the visible list.
enum class RowChange { None, Added, Changed, Removed };

// The rows of the model that a command shows: not removed, not normal unless asked for,
// and of a source that is shown.
class AlarmRows {
public:
    // showNormal: rows in state 0 stay visible (a list of all alarms).
    AlarmRows(const alarmcore::AlarmModel& model, bool showNormal) : model_(model), showNormal_(showNormal) {}

    bool Visible(const cAlarm& alarm) const;
    // After the model changed an alarm: what that did to the visible list.
    RowChange Note(const cAlarm& alarm);
    const cAlarm* Find(int32_t handle) const { return model_.Find(handle); }
    // The first alarm whose tag equals tagAnsi without regard to case.
    const cAlarm* FindTag(std::string_view tagAnsi) const;
    // The visible rows, newest activation first.
    std::vector<const cAlarm*> VisibleRows() const;

private:
    struct Seen {
        bool visible = false;
        std::string line;  // everything the row shows, to tell a change from a repeat
    };
    const alarmcore::AlarmModel& model_;
    bool showNormal_;
    std::unordered_map<int32_t, Seen> seen_;
};

}  // namespace alarmcli
