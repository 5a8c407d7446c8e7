/*
 * Holds the alarm list's columns, one row of cell texts per alarm, which rows the view mode shows,
 * and the sorted order of the shown rows. Columns come from settings through ReadColumns, and
 * SetColumns clears rows and sorting to match them. RefreshRow derives visibility, colours and
 * cell texts from RowFacts, notes changed rows and columns in m_changes for TakeChanges to hand
 * over, and queues rows whose visibility or sort cells changed. ApplyOrder later drains that queue
 * into m_order, telling a listener about each insert, remove and move. The marked vectors keep a
 * row queued at most once.
 */
#include "client/core/alarm_list.h"

#include <algorithm>
#include <charconv>

#include "client/core/settings_text.h"
#include "client/core/view_list.h"
#include "platform/text.h"

namespace alarmcore {

namespace {

constexpr const char* kWidthSection = "ColumnWidth_ListView";

// Each channel drops by the same amount and stops at 0: (30, 200, 100) darkened by 40 gives (0,
// 160, 60).
Colour Darker(Colour c, int by) {
    return MakeColour(std::max(0, RedOf(c) - by), std::max(0, GreenOf(c) - by),
                      std::max(0, BlueOf(c) - by));
}

// Leading spaces are skipped and a signed integer is parsed up to the first non-digit, so " 12 x"
// gives 12; blank text, text without leading digits, and a number out of range all give 0.
int64_t NumberOf(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    int64_t v = 0;
    std::from_chars(text.data() + b, text.data() + text.size(), v);
    return v;
}

}  // namespace

// Case-insensitive linear search; the index found is the Field_ number, and -1 for an unknown key,
// which leaves that column's cells empty in RefreshRow.
int ColumnKeyNumber(std::string_view key) {
    for (int i = 0; i < kFieldKeyCount; ++i)
        if (platform::text::EqualsNoCase(key, kFieldKeyNames[static_cast<size_t>(i)])) return i;
    return -1;
}

// These columns carry a parsed number in their cells and sort as numbers rather than as text.
bool IsNumericKey(int k) {
    return k == Field_StateIcon || k == Field_Repeated || k == Field_CategoryRaw || k == Field_AreaRaw ||
           k == Field_SCADAHandle || k == Field_Paging;
}

// A state outside 0 to kStateCount - 1 counts as 0.
int DisplayState(const RowFacts& f) {
    return f.state >= 0 && f.state < kStateCount ? f.state : 0;
}

// Categories outside 0 to 255 count as category 0 for the manoeuvre test.
int32_t EffectiveCategory(int32_t categoryRaw) {
    return categoryRaw < 0 || categoryRaw > 255 ? 0 : categoryRaw;
}

// Hidden sources, deleted alarms and rows the operator filter drops never show. The alarms view
// hides normal rows, hides disabled ones (state 4) when the disabled view is visible, and hides
// non-disabled manoeuvre rows when a manoeuvre category is set; the manoeuvres view shows those.
// An unknown view mode shows nothing.
bool IsRowVisible(const RowFacts& f, int16_t viewMode, const ListViewSettings& settings) {
    if (!f.sourceShown || f.deleted || !f.passesOperatorFilter) return false;
    const int state = DisplayState(f);
    const bool manoeuvre = settings.IsManoeuvreCategory(EffectiveCategory(f.categoryRaw));
    switch (viewMode) {
    case kViewAlarms:
        if (state == 0) return false;
        if (settings.disabledViewVisible && state == 4) return false;
        if (!settings.manouverCategory.empty() && state != 4 && manoeuvre) return false;
        return true;
    case kViewDisabled:
        return state == 4;
    case kViewManoeuvres:
        return state != 0 && manoeuvre;
    case kViewAllTags:
        return true;
    default:
        return false;
    }
}

std::string RepeatedText(int32_t repeated) { return CountText(repeated); }

// Rows still unacknowledged (states 1 and 3) show an empty acked-by cell.
std::string AckedByText(int displayState, std::string_view lastAckedBy) {
    if (displayState == 1 || displayState == 3) return {};
    return std::string(lastAckedBy);
}

// A tab follows every cell, the last one too: cells "A" and "B" give "A\tB\t\r\n".
void AppendCopyLine(std::string& out, const std::vector<std::string>& cells) {
    for (const std::string& c : cells) {
        out += c;
        out += '\t';
    }
    out += "\r\n";
}

AlarmList::AlarmList() = default;

std::vector<ListColumn> ReadColumns(const SettingLookup& setting, const ColumnSource& source) {
    std::vector<ListColumn> columns;
    const std::string list = setting("General", source.listKey, "");
    // The item count is commas plus one, so an empty setting yields one empty item, which the
    // trailing trim removes, leaving no columns.
    const int items = static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
    for (int n = 0; n < items; ++n) {
        std::string keyText = FieldAt(list, ",", n);
        std::string_view key = TrimBlanks(keyText);
        ListColumn c;
        c.key = std::string(key);
        // An empty item ("A,,B") is an empty column: every later column keeps its position,
        // and a SortKey stored by position keeps its column.
        if (key.empty()) {
            c.caption.clear();
            columns.push_back(std::move(c));
            continue;
        }
        // The caption defaults to the key itself.
        c.caption = setting("ColumnText", c.key, c.key);
        // A width stored under the list view application wins; otherwise the source's width
        // section, then 1000 twips.
        std::string width = store::GetSetting(store::kListViewApplication, source.widthSection, c.key, "");
        if (width.empty()) width = setting(source.widthSection, c.key, "1000");
        c.widthTwips = SettingsInt(width);
        c.keyNumber = ColumnKeyNumber(c.key);
        c.centred = c.keyNumber == Field_Repeated || c.keyNumber == Field_Category ||
                    (source.centreRawNumbers && (c.keyNumber == Field_CategoryRaw || c.keyNumber == Field_AreaRaw));
        columns.push_back(std::move(c));
    }
    // Empty items at the end (a trailing comma) hold no position anything needs.
    while (!columns.empty() && columns.back().key.empty()) columns.pop_back();
    return columns;
}

// Uses the default ColumnSource.
void AlarmList::BuildColumns(const SettingLookup& setting) { SetColumns(ReadColumns(setting, ColumnSource{})); }

void AlarmList::SetColumns(std::vector<ListColumn> columns) {
    // Rows go first because their cells are sized to the old columns, and sorting is reset because
    // sort columns are positions in the old list.
    ClearRows();
    m_columns = std::move(columns);
    m_changes = {};
    m_changes.columns.assign(m_columns.size(), false);
    SetSortColumns({});
}

void AlarmList::SaveColumnWidths(const std::vector<int32_t>& widthsTwips) const {
    // Widths pair with columns by position; empty columns are skipped and extra entries on either
    // side ignored.
    for (size_t i = 0; i < m_columns.size() && i < widthsTwips.size(); ++i)
        if (!m_columns[i].key.empty())
            store::SaveSetting(store::kListViewApplication, kWidthSection, m_columns[i].key, std::to_string(widthsTwips[i]));
}

// The three per-row vectors grow together so a row index is valid in each; the new row's index is
// returned.
int32_t AlarmList::AppendRow(int32_t alarmPosition, int32_t handle) {
    ListRow r;
    r.alarmPosition = alarmPosition;
    r.handle = handle;
    r.cells.resize(m_columns.size());
    m_rows.push_back(std::move(r));
    m_rowMarked.push_back(false);
    m_orderMarked.push_back(false);
    m_changes.rowsAppended = true;
    return static_cast<int32_t>(m_rows.size() - 1);
}

void AlarmList::ClearRows() {
    m_rows.clear();
    m_rowMarked.clear();
    m_visibleCount = 0;
    // Resetting with the current rules empties the order but keeps the sort rules.
    m_order.Reset(m_order.Rules());
    m_orderPending.clear();
    m_orderMarked.clear();
    m_changes.rows.clear();
    m_changes.visibility = true;
    m_changes.rowsAppended = true;
}

const ListRow* AlarmList::Row(int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return nullptr;
    return &m_rows[static_cast<size_t>(row)];
}

// The row must exist; the mark keeps it at most once in m_changes.rows until TakeChanges clears
// it.
void AlarmList::NoteRowChanged(int32_t row) {
    if (m_rowMarked[static_cast<size_t>(row)]) return;
    m_rowMarked[static_cast<size_t>(row)] = true;
    m_changes.rows.push_back(row);
}

void AlarmList::RefreshRow(int32_t row, const RowFacts& f, bool withContent, const FieldTextFn& fieldText) {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    ListRow& r = m_rows[static_cast<size_t>(row)];
    const bool visible = IsRowVisible(f, m_viewMode, m_settings);
    if (visible != r.visible) {
        r.visible = visible;
        m_visibleCount += visible ? 1 : -1;
        m_changes.visibility = true;
        NoteOrderPending(row);
    }
    // Without content only visibility is refreshed; colours and texts keep their last values.
    if (!withContent) return;

    const int state = DisplayState(f);
    bool changed = state != r.displayState;
    r.displayState = state;
    Colour fore = 0, back = 0, flashBack = 0;
    bool ruleColoured = false;
    int icon = -1;
    if (m_styles != nullptr) {
        const StateStyle& style = m_styles->Style(state);
        fore = style.fore;
        back = style.back;
        // The flashing background is the state's background darkened by 40 unless a colour rule
        // gives its own; the row's icon is one below the style's.
        flashBack = Darker(back, 40);
        icon = style.icon - 1;
        RuleColours rc = m_styles->RuleColoursFor(state, f.tag, f.categoryRaw, f.areaRaw);
        if (rc.found) {
            fore = rc.fore;
            back = rc.back;
            // A second lookup with the last argument true supplies the flashing background.
            flashBack = m_styles->RuleColoursFor(state, f.tag, f.categoryRaw, f.areaRaw, true).back;
            ruleColoured = true;
        }
    }
    changed = changed || fore != r.fore || back != r.back || icon != r.icon;
    r.fore = fore;
    r.back = back;
    r.flashBack = flashBack;
    r.ruleColoured = ruleColoured;
    r.icon = icon;

    r.cells.resize(m_columns.size());
    for (size_t p = 0; p < m_columns.size(); ++p) {
        const int k = m_columns[p].keyNumber;
        std::string text;
        // State icon, acked-by and repeat cells come from the facts; other known columns ask
        // fieldText, and unknown columns stay empty.
        if (k == Field_StateIcon) {
            text = std::to_string(state);
        } else if (k == Field_AckedBy) {
            text = AckedByText(state, f.lastAckedBy);
        } else if (k == Field_Repeated) {
            text = RepeatedText(f.repeated);
        } else if (k >= 0 && fieldText) {
            text = fieldText(k);
        }
        ListCell& cell = r.cells[p];
        // Only a changed text updates the number, flags the column and the row, and queues
        // re-sorting when the column is a sort column.
        if (cell.text != text) {
            cell.number = IsNumericKey(k) ? NumberOf(text) : 0;
            cell.text = std::move(text);
            m_changes.columns[p] = true;
            changed = true;
            if (p < m_isSortColumn.size() && m_isSortColumn[p]) NoteOrderPending(row);
        }
    }
    if (changed) NoteRowChanged(row);
}

int AlarmList::Compare(int32_t a, int32_t b, int column) const {
    const ListRow* ra = Row(a);
    const ListRow* rb = Row(b);
    // Rows or a column out of range fall back to comparing the row indices, giving -1, 0 or 1.
    if (ra == nullptr || rb == nullptr || column < 0 || static_cast<size_t>(column) >= m_columns.size())
        return (a > b) - (a < b);
    return CompareCells(ra->cells[static_cast<size_t>(column)], rb->cells[static_cast<size_t>(column)],
                        IsNumericKey(m_columns[static_cast<size_t>(column)].keyNumber));
}

std::vector<std::string> AlarmList::CellTexts(int32_t row) const {
    std::vector<std::string> out;
    if (const ListRow* r = Row(row))
        for (const ListCell& c : r->cells) out.push_back(c.text);
    return out;
}

// Everything noted since the last call is handed over once; clearing the row marks lets those rows
// be noted again.
ListChanges AlarmList::TakeChanges() {
    ListChanges out = std::move(m_changes);
    for (int32_t row : out.rows) m_rowMarked[static_cast<size_t>(row)] = false;
    m_changes = {};
    m_changes.columns.assign(m_columns.size(), false);
    return out;
}

void AlarmList::NoteOrderPending(int32_t row) {
    if (m_orderMarked[static_cast<size_t>(row)]) return;
    m_orderMarked[static_cast<size_t>(row)] = true;
    m_orderPending.push_back(row);
}

// The key copies the row's cells in sort-column order, so the order keeps the values it was sorted
// by even after the cells change.
OrderKey AlarmList::KeyOf(int32_t row) const {
    OrderKey key;
    key.row = row;
    const ListRow& r = m_rows[static_cast<size_t>(row)];
    key.values.reserve(m_sortColumns.size());
    for (const SortColumn& s : m_sortColumns) key.values.push_back(r.cells[static_cast<size_t>(s.column)]);
    return key;
}

// Out-of-range columns are dropped. The order is rebuilt from every visible row, so queued order
// work is discarded as already done.
void AlarmList::SetSortColumns(const std::vector<SortColumn>& columns) {
    m_sortColumns.clear();
    m_isSortColumn.assign(m_columns.size(), false);
    std::vector<OrderRule> rules;
    for (const SortColumn& s : columns) {
        if (s.column < 0 || static_cast<size_t>(s.column) >= m_columns.size()) continue;
        m_sortColumns.push_back(s);
        m_isSortColumn[static_cast<size_t>(s.column)] = true;
        rules.push_back({s.ascending, IsNumericKey(m_columns[static_cast<size_t>(s.column)].keyNumber)});
    }
    m_order.Reset(std::move(rules));
    for (int32_t row = 0; row < static_cast<int32_t>(m_rows.size()); ++row)
        if (m_rows[static_cast<size_t>(row)].visible) m_order.Insert(KeyOf(row));
    for (int32_t row : m_orderPending) m_orderMarked[static_cast<size_t>(row)] = false;
    m_orderPending.clear();
}

// Each queued row is settled once: removed if now hidden, inserted at its sorted place if newly
// visible, skipped if its key is unchanged, otherwise placed again. The listener hears before and
// after each step that changes positions.
void AlarmList::ApplyOrder(OrderListener* listener) {
    auto step = [&](OrderStep s, auto&& change) {
        if (listener != nullptr) listener->BeforeOrderStep(s);
        change();
        if (listener != nullptr) listener->AfterOrderStep(s);
    };
    // The queue is taken out first, so rows queued while the loop runs wait for the next call.
    std::vector<int32_t> pending = std::move(m_orderPending);
    m_orderPending.clear();
    for (int32_t row : pending) {
        m_orderMarked[static_cast<size_t>(row)] = false;
        const bool shown = m_order.Contains(row);
        if (!m_rows[static_cast<size_t>(row)].visible) {
            if (shown) step({OrderStep::kRemove, m_order.PositionOf(row), -1}, [&] { m_order.Erase(row); });
            continue;
        }
        OrderKey key = KeyOf(row);
        // The position is asked while the row's old entry is still in the order.
        const int32_t to = m_order.PositionFor(key);
        if (!shown) {
            step({OrderStep::kInsert, -1, to}, [&] { m_order.Insert(std::move(key)); });
            continue;
        }
        if (m_order.SameKey(*m_order.KeyOf(row), key)) continue;
        const int32_t from = m_order.PositionOf(row);
        // PositionFor counted the row's old entry when it sorts before the new one: from or
        // from + 1 is the place the row already has.
        if (to == from || to == from + 1) {
            // The row keeps its place, so the new key is stored without telling the listener.
            m_order.Insert(std::move(key));
            continue;
        }
        // A move reports the old position and the place PositionFor gave.
        step({OrderStep::kMove, from, to}, [&] { m_order.Insert(std::move(key)); });
    }
}

}  // namespace alarmcore
