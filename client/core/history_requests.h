// What the history and statistics views ask the server: the request of each menu entry
// (for one alarm, for an area tree node, for the free selection dialog) and the free
// selection's state between the dialog and the control's tick.
//
// Request times are local timestamps, the wall-clock seconds the server keeps its event
// times in (platform/clock.h): "Till: 2026-03-29" means 2026-03-29 23:59:59 on the clock
// on the wall, summer or winter, and is sent as exactly that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/alarm.h"
#include "protocol/history_protocol.h"

namespace alarmcore {

// The four entries of the "&Historik" and "&Statistik" menus.
inline constexpr int kPeriodCount = 4;

// History: 0 the last day, 1 the last week, 2 the last 180 days, 3 everything. The start as
// a request time; 0 (no limit) for 3 and for an index out of range.
int32_t HistoryFrom(int period, int64_t localNow);

protocol::HistoryRequest AlarmHistoryRequest(int32_t handle, int period, int64_t localNow);
// keyList: the tree node's key without its first two characters (cTreeViewLink::m_KeyList);
// the server reads it as a tag filter.
protocol::HistoryRequest TreeHistoryRequest(std::string keyList, int period, int64_t localNow);
// The tag text loses every "*": the server's tag filter is a list of tag beginnings.
protocol::HistoryRequest FreeHistoryRequest(int32_t sourceIndex, std::string_view tagText, int32_t from, int32_t to);
protocol::StatisticsRequest AlarmStatisticsRequest(int32_t handle);
protocol::StatisticsRequest TreeStatisticsRequest(std::string keyList);

struct CalendarDate {
    int year = 1970, month = 1, day = 1;
};

// The free selection, kept between the dialog "Larmhistorik" and the control's tick.
struct FreeSelection {
    std::string tagText;
    int32_t from = 0;  // request times; 0 = not set
    int32_t to = 0;
    int32_t sourceIndex = -1;  // -1: cancelled
    bool dialogClosed = false;
    bool answerPending = false;
};

// Before the dialog opens: the tag of the first selected alarm, or "*" without one.
void OpenFreeSelection(FreeSelection& s, std::string firstSelectedTag);
// "Hämta": the whole days from 00:00:00 to 23:59:59. A day that cannot be sent as an int32
// request time (before 1970-01-02, after 2038-01-18) leaves its time 0, so nothing is sent.
void AcceptFreeSelection(FreeSelection& s, std::string tagText, int32_t sourceIndex, CalendarDate from,
                         CalendarDate to);
// "Avbryt" or any other way of closing.
void CancelFreeSelection(FreeSelection& s);
// At each tick: the request once the dialog has closed with both times set; the pending
// answer is cleared either way.
std::optional<protocol::HistoryRequest> TakeFreeSelectionRequest(FreeSelection& s);

// The dialog's source list: every source the host's filter includes, in order, with the
// index the server knows it by.
struct SourceChoice {
    std::string name;
    int32_t index = 0;
};
std::vector<SourceChoice> FreeSelectionSources(const std::vector<cAlarmSource>& sources);
// The entry selected when the dialog opens: the second of two or more, else the first; -1
// for none.
int InitialSourceChoice(size_t count);

}  // namespace alarmcore
