// The history list and the statistics list without a toolkit: their columns (kinds,
// captions, widths, alignment, the hidden whole comment), the rows the server's answers
// become, the event kinds with their reasons and icons, the sums per period and the texts
// of status panel 2. The Qt grids (client/qt/history_views) only show what this holds.
//
// Texts are the system's 8-bit text (Windows-1252). Not thread-safe; lives on the
// user-interface thread with the control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/colour.h"
#include "client/core/state_styles.h"
#include "protocol/history_protocol.h"

namespace alarmcore {

class AlarmModel;

enum class ViewKind { History, Statistics };

// Column kinds: the position of the key in the default column list of its view.
enum HistoryColumnKind : int {
    History_Icon = 0, History_Reason, History_Category, History_Time, History_UserName, History_Area,
    History_Tag, History_Comment, History_Description, History_Name, History_Custom1,  // to Custom8 = 17
};
enum StatisticsColumnKind : int {
    Statistics_Category = 0, Statistics_Area, Statistics_Tag, Statistics_PeriodEvents, Statistics_TotalEvents,
    Statistics_Description, Statistics_Name, Statistics_Custom1,  // to Custom8 = 14
};
// The last, hidden column of the history list: the event's whole comment.
inline constexpr const char* kCompleteCommentKey = "CompleteComment";
// A column without a stored width is this many pixels wide.
inline constexpr int kDefaultViewColumnPixels = 10;

enum class ColumnAlign { Left, Centre, Right };

struct ViewColumn {
    std::string key;
    std::string caption;
    std::optional<int32_t> widthTwips;  // none: kDefaultViewColumnPixels
    int kind = -1;                      // -1: a key of neither list (an empty column)
    ColumnAlign align = ColumnAlign::Left;
    bool numeric = false;               // sorts by number
    bool hidden = false;
};

// The columns from HistoryColumns or StatisticsColumns of "General"; captions from
// "HistoryColumnText" / "StatisticsColumnText"; widths from the user's store, else
// "ColumnWidth_History" / "ColumnWidth_Statistics". The history list gets the hidden
// CompleteComment column last.
std::vector<ViewColumn> BuildViewColumns(ViewKind view, const SettingLookup& setting);
// Leaving a view: the widths (twips) of its shown columns under their keys in the user's store.
void SaveViewColumnWidths(ViewKind view, const std::vector<ViewColumn>& columns,
                          const std::vector<int32_t>& widthsTwips);

// Event kinds of a history record: 0 returned, 1 arose, 2 acknowledged, 3 disabled, 4 enabled.
inline constexpr int kEventKindCount = 5;
// "Återgick", "Uppstod", "Kvitterades", "Blockerades", "Avblockerades"; "" for other kinds.
std::string_view EventReason(int kind);
// The image of the control's image set: 8, 2, 3, 12, 15; -1 for other kinds.
int EventIcon(int kind);

// The Comment column: the text up to the first line break, and "..." when there is more.
std::string CommentFirstLine(std::string_view comment);
// A count right-aligned in at least five characters; a longer number is shown whole.
std::string CountText(int64_t count);

// Statistics periods: 0 the last day (the 24 hourly counts), 1 the last week, 2 the last
// 30 days, 3 the last 3 months (daily counts; 0 is today).
int64_t PeriodEvents(const protocol::AlarmStatistics& stats, int period);

// "Historik (n händelser)", "Statistik (n taggar)".
std::string HistoryPanelText(size_t records);
std::string StatisticsPanelText(size_t records);

struct ViewRow {
    int32_t handle = 0;
    bool coloured = false;  // false: the list's default colours
    Colour fore = 0, back = 0;
    int icon = -1;          // image in the Icon column
    std::vector<std::string> cells;   // one per column, the hidden one included
    std::vector<int64_t> numbers;     // sort values of numeric and time columns
};

class ViewList {
public:
    explicit ViewList(ViewKind kind) : m_kind(kind) {}

    ViewKind Kind() const { return m_kind; }
    // New columns empty the list.
    void SetColumns(std::vector<ViewColumn> columns);
    const std::vector<ViewColumn>& Columns() const { return m_columns; }
    void Clear() { m_rows.clear(); }
    const std::vector<ViewRow>& Rows() const { return m_rows; }
    const ViewRow* Row(size_t row) const { return row < m_rows.size() ? &m_rows[row] : nullptr; }

    // A history record becomes a row when the list has a column and the client knows the
    // alarm; false when it was dropped.
    bool AddHistory(const protocol::HistoryRecord& record, AlarmModel& model, const StateStyles& styles);
    // The same for a statistics record, counted over period.
    bool AddStatistics(const protocol::AlarmStatistics& stats, int period, AlarmModel& model);

    // The whole comment of a history row (the hidden column).
    std::string CompleteComment(size_t row) const;
    // The copy text of rows, as the alarm list copies: the shown cells, each followed by a
    // TAB, and CR LF after each row.
    std::string CopyText(const std::vector<size_t>& rows) const;

private:
    ViewRow& NewRow(int32_t handle);

    ViewKind m_kind;
    std::vector<ViewColumn> m_columns;
    std::vector<ViewRow> m_rows;
};

}  // namespace alarmcore
