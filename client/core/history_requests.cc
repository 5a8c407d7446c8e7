/*
 * Builds the requests the history and statistics menus send and keeps the free selection dialog's
 * state. A menu entry turns a period index into a start time counted back from the local now. The
 * free selection goes through OpenFreeSelection, then AcceptFreeSelection or CancelFreeSelection.
 * After that, TakeFreeSelectionRequest at the control's tick yields at most one request per
 * opening. Every time passes RequestTime, so a time the wire's int32 cannot hold becomes 0.
 */
#include "client/core/history_requests.h"

#include <algorithm>
#include <limits>

#include "platform/clock.h"

namespace alarmcore {

namespace {

constexpr int64_t kDay = 86400;

// A request time, or 0 (nothing to send) when the wire's int32 cannot hold it.
int32_t RequestTime(int64_t seconds) {
    // Zero and below also give 0, which callers read as no limit or not set. A local midnight that
    // yields 0 is therefore never sent.
    if (seconds <= 0 || seconds > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(seconds);
}

}  // namespace

int32_t HistoryFrom(int period, int64_t localNow) {
    switch (period) {
        // Each period subtracts whole days of 86400 seconds. A now under one day old gives at most
        // 0, so the request has no start.
        case 0: return RequestTime(localNow - kDay);
        case 1: return RequestTime(localNow - 7 * kDay);
        case 2: return RequestTime(localNow - 180 * kDay);
        default: return 0;
    }
}

protocol::HistoryRequest AlarmHistoryRequest(int32_t handle, int period, int64_t localNow) {
    // Only the handle and the start differ between entries. The last field, which
    // FreeHistoryRequest fills with its end time, stays 0.
    return {-1, handle, "", "", -1, HistoryFrom(period, localNow), 0};
}

protocol::HistoryRequest TreeHistoryRequest(std::string keyList, int period, int64_t localNow) {
    return {-1, -1, std::move(keyList), "", -1, HistoryFrom(period, localNow), 0};
}

protocol::HistoryRequest FreeHistoryRequest(int32_t sourceIndex, std::string_view tagText, int32_t from, int32_t to) {
    std::string tag(tagText);
    // The erase-remove drops every "*": "*P1*.*" becomes "P1.", and a lone "*" becomes empty.
    tag.erase(std::remove(tag.begin(), tag.end(), '*'), tag.end());
    return {sourceIndex, -1, std::move(tag), "", -1, from, to};
}

protocol::StatisticsRequest AlarmStatisticsRequest(int32_t handle) { return {-1, handle, "", ""}; }

protocol::StatisticsRequest TreeStatisticsRequest(std::string keyList) { return {-1, -1, std::move(keyList), ""}; }

void OpenFreeSelection(FreeSelection& s, std::string firstSelectedTag) {
    s.tagText = firstSelectedTag.empty() ? "*" : std::move(firstSelectedTag);
    // dialogClosed false holds TakeFreeSelectionRequest back until Accept or Cancel runs.
    // answerPending marks the one answer owed.
    s.dialogClosed = false;
    s.answerPending = true;
}

void AcceptFreeSelection(FreeSelection& s, std::string tagText, int32_t sourceIndex, CalendarDate from,
                         CalendarDate to) {
    s.tagText = std::move(tagText);
    s.from = RequestTime(platform::clock::LocalTimestampOfCalendar(from.year, from.month, from.day, 0, 0, 0));
    // From starts at 00:00:00 and to ends at 23:59:59, so both end days are whole.
    s.to = RequestTime(platform::clock::LocalTimestampOfCalendar(to.year, to.month, to.day, 23, 59, 59));
    s.sourceIndex = sourceIndex;
    s.dialogClosed = true;
}

void CancelFreeSelection(FreeSelection& s) {
    s.tagText.clear();
    s.from = 0;
    s.to = 0;
    s.sourceIndex = -1;
    s.dialogClosed = true;
}

std::optional<protocol::HistoryRequest> TakeFreeSelectionRequest(FreeSelection& s) {
    // Nothing is taken while the dialog is open. Nothing is taken again after the first take
    // either, because answerPending is cleared.
    if (!s.answerPending || !s.dialogClosed) return std::nullopt;
    s.answerPending = false;
    // answerPending is cleared before the time check, so a cancelled or out-of-range selection is
    // used up without a request.
    if (s.from <= 0 || s.to <= 0) return std::nullopt;
    return FreeHistoryRequest(s.sourceIndex, s.tagText, s.from, s.to);
}

std::vector<SourceChoice> FreeSelectionSources(const std::vector<cAlarmSource>& sources) {
    std::vector<SourceChoice> out;
    for (const cAlarmSource& s : sources)
        if (s.m_IsIncludedInAlarmSourceFilter) out.push_back({s.m_Name, SourceIndexOfHandle(s.m_HandlePrefix)});
    return out;
}

// Three or more sources select entry 1, one source entry 0, none -1.
int InitialSourceChoice(size_t count) { return count >= 2 ? 1 : count == 1 ? 0 : -1; }

}  // namespace alarmcore
