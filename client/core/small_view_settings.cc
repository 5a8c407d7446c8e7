/*
 * Builds SmallView's settings by copying chosen fields out of a full ListView read. It picks the
 * newest-first sort, decides between the grid and the label for the connection, and gives a
 * one-shot signal for the first second.
 */
#include "client/core/small_view_settings.h"

#include "platform/text.h"

namespace alarmcore {

// LoadListViewSettings reads every ListView key, but only the fields copied below reach the
// result. The columns text comes from SmallViewColumns, never from Columns.
SmallViewSettings LoadSmallViewSettings(const SettingLookup& setting) {
    const ListViewSettings read = LoadListViewSettings(setting);
    SmallViewSettings s;
    ListViewSettings& l = s.list;
    l.theme = read.theme;
    l.viewOnMilliseconds = read.viewOnMilliseconds;
    l.viewOffMilliseconds = read.viewOffMilliseconds;
    l.viewOnMillisecondsCategory = read.viewOnMillisecondsCategory;
    l.viewOffMillisecondsCategory = read.viewOffMillisecondsCategory;
    l.zebraFade = read.zebraFade;
    l.flashRates = read.flashRates;
    l.backColor = read.backColor;
    l.requireDisableComment = read.requireDisableComment;
    l.disabledViewVisible = read.disabledViewVisible;
    l.enableAlarmComment = read.enableAlarmComment;
    l.appendInfoToAlarmComment = read.appendInfoToAlarmComment;
    l.doubleAckAllowed = read.doubleAckAllowed;
    l.disconnectBehaviour = read.disconnectBehaviour;  // read, but nothing blinks here
    l.columns = setting("General", kSmallViewColumns.listKey, "");
    s.headers = SettingsFlag(setting("General", "SmallViewHeaders", ""));
    return s;
}

// Scans in column order and returns the first match. So with "ontimestamp" at 1 and "OnTimeStamp"
// at 2, the sort is on column 1.
std::optional<SortColumn> NewestFirstSort(const std::vector<ListColumn>& columns) {
    for (size_t c = 0; c < columns.size(); ++c)
        if (platform::text::EqualsNoCase(columns[c].key, "OnTimeStamp")) return SortColumn{static_cast<int>(c), false};
    return std::nullopt;
}

ConnectionDisplay ShowConnection(bool anyOpen, bool versionRejected, const std::string& rejectedText) {
    ConnectionDisplay d;
    d.gridVisible = anyOpen && !versionRejected;
    d.label = versionRejected ? rejectedText : kNotConnectedText;
    return d;
}

// With 50 ms ticks the twentieth call brings the total to 1000, the first past 999, and returns
// true. m_done then keeps every later call false without adding time.
bool FirstSecond::Advance(int elapsedMs) {
    if (m_done) return false;
    m_elapsed += elapsedMs;
    if (m_elapsed <= 999) return false;
    m_done = true;
    return true;
}

}  // namespace alarmcore
