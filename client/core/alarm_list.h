// The alarm list without a toolkit: its columns, one row per alarm with its visible flag,
// cell texts, colours and sort values, the view mode, and what changed since the grid was
// last told. The Qt grid (client/qt) only shows what this holds.
//
// Rows are indexed by the alarm's m_RecordIndex (their creation order); refreshing one row
// costs O(columns), never O(rows), so a status packet stays cheap in a list of 100 000.
// The display order (ListOrder) holds the visible rows sorted; a row whose visibility or
// sort values changed waits until the grid takes it (ApplyOrder, once per tick), then goes
// in, out or to its new place alone, in O(log n).
//
// Not thread-safe; lives on the user-interface thread with the control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/colour.h"
#include "client/core/field_keys.h"
#include "client/core/list_order.h"
#include "client/core/list_settings.h"
#include "client/core/list_sort.h"
#include "client/core/state_styles.h"
#include "client/core/user_store.h"

namespace alarmcore {

// View modes: which rows the list shows.
enum ViewMode : int16_t {
    kViewAlarms = 0,       // not normal (command 200)
    kViewDisabled = 1,     // disabled only (207)
    kViewManoeuvres = 2,   // not normal, manoeuvre categories (208)
    kViewAllTags = 3,      // everything (201)
};

// What a row needs to know of its alarm and the alarm's source.
struct RowFacts {
    int32_t handle = 0;
    int state = 0;                    // GetState
    int32_t categoryRaw = 0;
    int32_t areaRaw = 0;
    std::string_view tag;
    std::string_view lastAckedBy;
    int32_t repeated = 0;             // m_RepeatedSinceLastAck
    bool deleted = false;             // m_IsDeleted
    bool sourceShown = true;          // the source's m_Visible and m_IsIncludedInAlarmSourceFilter
    bool passesOperatorFilter = true; // true while no operator filter is active
};

// The field text of key number k for the alarm of the row being refreshed.
using FieldTextFn = std::function<std::string(int key)>;

// The state the row is shown in: the server's, a value outside 0 to 4 as 0. An end time of a
// disable does not make a row disabled: the model keeps one only beside state 4.
int DisplayState(const RowFacts& f);
// Categories outside 0..255 count as 0.
int32_t EffectiveCategory(int32_t categoryRaw);
bool IsRowVisible(const RowFacts& f, int16_t viewMode, const ListViewSettings& settings);
// At least five characters, right-aligned; longer counts are shown whole.
std::string RepeatedText(int32_t repeated);
// Empty while the alarm is not yet acknowledged (states 1 and 3).
std::string AckedByText(int displayState, std::string_view lastAckedBy);

// Cells and lines as the clipboard gets them: a TAB after every cell, CR LF after each row.
void AppendCopyLine(std::string& out, const std::vector<std::string>& cells);

struct ListColumn {
    std::string key;       // as the settings write it
    std::string caption;
    int32_t widthTwips = 1000;
    bool centred = false;  // Repeated and Category
    int keyNumber = -1;    // position in the 30 column keys; -1 for an unknown key
};

// Where a grid finds its columns: the comma list in "General", the section of widths (in the
// settings and in the user's store) and which columns are centred besides Repeated and Category.
struct ColumnSource {
    const char* listKey = "Columns";
    const char* widthSection = "ColumnWidth_ListView";
    bool centreRawNumbers = false;  // CategoryRaw and AreaRaw centred too
};

// The columns of the list: captions from "ColumnText" (default the key), widths from the
// user's saved ones, else the settings' width section, else 1000 twips. An empty item is an
// empty column (no key, no caption) in its place; empty items at the end are dropped.
std::vector<ListColumn> ReadColumns(const SettingLookup& setting, const ColumnSource& source);

struct ListRow {
    int32_t alarmPosition = 0;  // in the alarm collection, from 1
    int32_t handle = 0;
    bool visible = false;
    int displayState = 0;
    Colour fore = 0, back = 0;
    bool ruleColoured = false;
    Colour flashBack = 0;        // back colour in the flash phase
    int icon = -1;               // image number in the state icon column
    std::vector<ListCell> cells; // one per column
};

// What refreshing rows changed since the grid was last told (TakeChanges).
struct ListChanges {
    bool visibility = false;           // some row appeared or disappeared
    std::vector<bool> columns;         // per column: some cell text changed
    std::vector<int32_t> rows;         // rows whose content changed, each once
    bool rowsAppended = false;
    bool Any() const { return visibility || !rows.empty() || rowsAppended; }
};

// One step of the display order, in positions of the order as it stands before the step.
struct OrderStep {
    enum Kind { kInsert, kRemove, kMove };
    Kind kind = kInsert;
    int32_t from = -1;  // kRemove, kMove: where the row is
    int32_t to = -1;    // kInsert: where it goes; kMove: the position it goes in front of
};

// Hears of each step of ApplyOrder before and after the order takes it (a grid model
// brackets its begin/end signals around it).
class OrderListener {
public:
    virtual ~OrderListener() = default;
    virtual void BeforeOrderStep(const OrderStep& step) = 0;
    virtual void AfterOrderStep(const OrderStep& step) = 0;
};

class AlarmList {
public:
    AlarmList();

    // Columns from "Columns" of "General"; captions from "ColumnText"; widths from the user's
    // saved ones, else "ColumnWidth_ListView", else 1000 twips. Deletes every row.
    void BuildColumns(const SettingLookup& setting);
    // Columns read by the caller (ReadColumns); deletes every row.
    void SetColumns(std::vector<ListColumn> columns);
    // At shutdown: the widths (twips) of the columns under their keys in the user's store.
    void SaveColumnWidths(const std::vector<int32_t>& widthsTwips) const;

    void SetSettings(const ListViewSettings& s) { m_settings = s; }
    const ListViewSettings& Settings() const { return m_settings; }
    void SetStyles(const StateStyles* styles) { m_styles = styles; }

    // A new row at the end, for a new alarm; returns its index (the alarm's m_RecordIndex).
    int32_t AppendRow(int32_t alarmPosition, int32_t handle);
    void ClearRows();

    // Recomputes the visible flag and, with content, the cells and colours.
    void RefreshRow(int32_t row, const RowFacts& facts, bool withContent, const FieldTextFn& fieldText);

    int16_t ViewMode() const { return m_viewMode; }
    void SetViewMode(int16_t mode) { m_viewMode = mode; }

    const std::vector<ListColumn>& Columns() const { return m_columns; }
    const std::vector<ListRow>& Rows() const { return m_rows; }
    const ListRow* Row(int32_t row) const;
    size_t VisibleCount() const { return m_visibleCount; }

    // Order of two rows by column: numbers for numeric keys, texts otherwise. Compare is
    // negative, 0 or positive, so a sort looks at each pair once.
    int Compare(int32_t a, int32_t b, int column) const;
    bool Less(int32_t a, int32_t b, int column) const { return Compare(a, b, column) < 0; }
    // The texts of a row, in column order.
    std::vector<std::string> CellTexts(int32_t row) const;

    ListChanges TakeChanges();

    // The display order: the visible rows sorted by columns, each with its direction (empty:
    // creation order). Every visible row is put in its place at once; columns that are no
    // column of the list are left out.
    void SetSortColumns(const std::vector<SortColumn>& columns);
    const std::vector<SortColumn>& SortColumns() const { return m_sortColumns; }
    const ListOrder& Order() const { return m_order; }
    // Rows whose visibility or sort values changed since the order last took them.
    size_t PendingOrderCount() const { return m_orderPending.size(); }
    // Takes each pending row into the order, out of it or to its new place, one step at a
    // time; listener (may be null) hears of every step that changes a position.
    void ApplyOrder(OrderListener* listener);

private:
    void NoteRowChanged(int32_t row);
    void NoteOrderPending(int32_t row);
    OrderKey KeyOf(int32_t row) const;

    ListViewSettings m_settings;
    const StateStyles* m_styles = nullptr;
    std::vector<ListColumn> m_columns;
    std::vector<ListRow> m_rows;
    size_t m_visibleCount = 0;
    int16_t m_viewMode = kViewAlarms;
    ListChanges m_changes;
    std::vector<bool> m_rowMarked;  // row is in m_changes.rows
    std::vector<SortColumn> m_sortColumns;
    std::vector<bool> m_isSortColumn;  // per column
    ListOrder m_order;
    std::vector<int32_t> m_orderPending;
    std::vector<bool> m_orderMarked;   // row is in m_orderPending
};

// Column key number (FieldKey) of a key, letter case ignored; -1 when it is none of the 30.
int ColumnKeyNumber(std::string_view key);
bool IsNumericKey(int keyNumber);

}  // namespace alarmcore
