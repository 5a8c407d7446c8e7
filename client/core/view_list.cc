/*
 * Turns settings and server records into the column and row model of the history and statistics
 * lists. BuildViewColumns reads the column list, and MakeColumn gives each key its caption, stored
 * width, kind (its position in the view's default list), alignment and numeric flag. The history
 * view also gets a hidden CompleteComment column last. ViewList holds those columns and adds one
 * ViewRow per accepted record, with cells indexed like the columns and numbers used for sorting;
 * FieldOf maps a column kind to the alarm field the model formats. SetColumns must come before
 * rows are added, because NewRow sizes each row to the current columns.
 */
#include "client/core/view_list.h"

#include <algorithm>

#include "client/core/alarm_list.h"
#include "client/core/alarm_model.h"
#include "client/core/field_keys.h"
#include "client/core/list_settings.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "platform/text.h"

namespace alarmcore {

namespace {

// Setting names for one view: the key that lists its columns, the default list that also defines
// the kinds, the caption section and the width section.
struct ViewNames {
    const char* columnsKey;
    const char* defaultColumns;
    const char* textSection;
    const char* widthSection;
};

// The tables are static, so the returned reference stays valid. Any view other than History gets
// the statistics names.
const ViewNames& Names(ViewKind view) {
    static const ViewNames history{"HistoryColumns", kDefaultHistoryColumns, "HistoryColumnText",
                                   "ColumnWidth_History"};
    static const ViewNames statistics{"StatisticsColumns", kDefaultStatisticsColumns, "StatisticsColumnText",
                                      "ColumnWidth_Statistics"};
    return view == ViewKind::History ? history : statistics;
}

// The position of key in a comma list, letter case ignored; -1 when it is not there.
int KindOf(std::string_view key, const std::string& list) {
    // The comma count plus one gives the item count, so "a,b" has two items and a trailing comma
    // adds one empty item.
    const int items = static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
    for (int n = 0; n < items; ++n)
        if (platform::text::EqualsNoCase(TrimBlanks(FieldAt(list, ",", n)), key)) return n;
    return -1;
}

ViewColumn MakeColumn(ViewKind view, std::string key, const SettingLookup& setting) {
    const ViewNames& names = Names(view);
    ViewColumn c;
    c.key = std::move(key);
    // The key itself becomes the caption when the text section has none.
    c.caption = setting(names.textSection, c.key, c.key);
    // A width the user saved wins over the settings' width. When both are empty, widthTwips stays
    // unset and the view uses its default pixels.
    std::string width = store::GetSetting(store::kListViewApplication, names.widthSection, c.key, "");
    if (width.empty()) width = setting(names.widthSection, c.key, "");
    if (!width.empty()) c.widthTwips = SettingsInt(width);
    // For example, "time" matches index 3 of the history defaults without regard to case, which is
    // History_Time. Unknown keys get -1.
    c.kind = KindOf(c.key, names.defaultColumns);
    const bool category = view == ViewKind::History ? c.kind == History_Category : c.kind == Statistics_Category;
    const bool count = view == ViewKind::Statistics &&
                       (c.kind == Statistics_PeriodEvents || c.kind == Statistics_TotalEvents);
    // Category is centred in both views, and the two count columns, which exist only in
    // statistics, are right-aligned.
    c.align = category ? ColumnAlign::Centre : count ? ColumnAlign::Right : ColumnAlign::Left;
    // These columns sort by ViewRow::numbers instead of by their text.
    c.numeric = count || (view == ViewKind::History && (c.kind == History_Time || c.kind == History_Icon));
    return c;
}

// The alarm field a column kind shows; -1 for the kinds the record itself fills.
int FieldOf(ViewKind view, int kind) {
    if (view == ViewKind::History) {
        switch (kind) {
            case History_Category: return Field_Category;
            case History_Area: return Field_Area;
            case History_Tag: return Field_Tag;
            case History_Description: return Field_Description;
            case History_Name: return Field_Name;
            default: return kind >= History_Custom1 && kind < History_Custom1 + 8 ? Field_Custom1 + kind - History_Custom1 : -1;
        }
    }
    switch (kind) {
        case Statistics_Category: return Field_Category;
        case Statistics_Area: return Field_Area;
        case Statistics_Tag: return Field_Tag;
        case Statistics_Description: return Field_Description;
        case Statistics_Name: return Field_Name;
        default:
            return kind >= Statistics_Custom1 && kind < Statistics_Custom1 + 8 ? Field_Custom1 + kind - Statistics_Custom1
                                                                               : -1;
    }
}

}  // namespace

std::vector<ViewColumn> BuildViewColumns(ViewKind view, const SettingLookup& setting) {
    const ViewNames& names = Names(view);
    // A missing HistoryColumns gives the default list; a present but empty one gives no shown
    // columns.
    const std::string list = setting("General", names.columnsKey, names.defaultColumns);
    std::vector<ViewColumn> out;
    const int items = static_cast<int>(std::count(list.begin(), list.end(), ',')) + 1;
    for (int n = 0; n < items; ++n) {
        std::string key(TrimBlanks(FieldAt(list, ",", n)));
        // Blank items, as in "a,,b", are skipped, but unknown keys still become columns with kind
        // -1.
        if (!key.empty()) out.push_back(MakeColumn(view, std::move(key), setting));
    }
    if (view == ViewKind::History) {
        // The hidden column is looked up for a caption and width like any other.
        ViewColumn complete = MakeColumn(view, kCompleteCommentKey, setting);
        complete.hidden = true;
        out.push_back(std::move(complete));
    }
    return out;
}

void SaveViewColumnWidths(ViewKind view, const std::vector<ViewColumn>& columns,
                          const std::vector<int32_t>& widthsTwips) {
    // The loop stops at the shorter vector, so a widths vector with no entry for the hidden column
    // is accepted.
    for (size_t i = 0; i < columns.size() && i < widthsTwips.size(); ++i) {
        // Skipping hidden columns means the CompleteComment width is never stored.
        if (columns[i].hidden) continue;
        store::SaveSetting(store::kListViewApplication, Names(view).widthSection, columns[i].key,
                           std::to_string(widthsTwips[i]));
    }
}

std::string_view EventReason(int kind) {
    static constexpr std::string_view reasons[kEventKindCount] = {"\xC5tergick", "Uppstod", "Kvitterades",
                                                                  "Blockerades", "Avblockerades"};
    // Kinds outside 0..4, such as 5 or 256, give an empty view.
    return kind >= 0 && kind < kEventKindCount ? reasons[kind] : std::string_view();
}

int EventIcon(int kind) {
    static constexpr int icons[kEventKindCount] = {8, 2, 3, 12, 15};
    // This uses the same index range as EventReason.
    return kind >= 0 && kind < kEventKindCount ? icons[kind] : -1;
}

std::string CommentFirstLine(std::string_view comment) {
    // Comments saved by the controls break lines with CR LF; one written on Linux may use LF alone.
    const size_t end = comment.find_first_of("\r\n");
    if (end == std::string_view::npos) return std::string(comment);
    // A CR LF pair is cut at the CR, so "two\r\nlines" becomes "two...". A break with nothing
    // after it still adds "...".
    return std::string(comment.substr(0, end)) + "...";
}

std::string CountText(int64_t count) {
    std::string digits = std::to_string(count);
    if (digits.size() >= 5) return digits;
    // The count is padded to five characters: 7 becomes four spaces and then 7, while 123456 comes
    // back unchanged.
    return std::string(5 - digits.size(), ' ') + digits;
}

int64_t PeriodEvents(const protocol::AlarmStatistics& stats, int period) {
    switch (period) {
        // Period 0 sums the hourly counts. Periods 1 to 3 sum the first 7, 30 or kDays daily
        // counts, and any other period counts 0.
        case 0: return stats.HourSum();
        case 1: return stats.DaySum(7);
        case 2: return stats.DaySum(30);
        case 3: return stats.DaySum(protocol::AlarmStatistics::kDays);
        default: return 0;
    }
}

std::string HistoryPanelText(size_t records) { return "Historik (" + std::to_string(records) + " h\xE4ndelser)"; }

std::string StatisticsPanelText(size_t records) { return "Statistik (" + std::to_string(records) + " taggar)"; }

void ViewList::SetColumns(std::vector<ViewColumn> columns) {
    m_columns = std::move(columns);
    // The rows are dropped because their cells are indexed by the old columns.
    m_rows.clear();
}

ViewRow& ViewList::NewRow(int32_t handle) {
    ViewRow& r = m_rows.emplace_back();
    r.handle = handle;
    // Both vectors are sized to every column, the hidden one included, so every index p used by
    // the callers is valid.
    r.cells.resize(m_columns.size());
    r.numbers.resize(m_columns.size());
    return r;
}

bool ViewList::AddHistory(const protocol::HistoryRecord& record, AlarmModel& model, const StateStyles& styles) {
    // Only the hidden column: the list shows nothing, so it keeps nothing.
    if (m_columns.size() <= 1) return false;
    cAlarm* alarm = model.Find(record.handle);
    if (alarm == nullptr) return false;
    const int kind = record.eventType;
    const TimeDisplay& display = model.GetTimeDisplay();
    // Milliseconds are shown only for kind 1 under the on rule or kind 0 under the off rule of the
    // alarm's raw category. Otherwise -1 is passed in place of the millisecond.
    const bool withMs = (kind == 1 && display.OnRule(alarm->m_CategoryRaw)) ||
                        (kind == 0 && display.OffRule(alarm->m_CategoryRaw));
    ViewRow& r = NewRow(record.handle);
    for (size_t p = 0; p < m_columns.size(); ++p) {
        const ViewColumn& c = m_columns[p];
        std::string& cell = r.cells[p];
        if (c.hidden) {
            // CompleteComment reads the whole comment back from this cell.
            cell = record.comment;
            continue;
        }
        switch (c.kind) {
            case History_Icon:
                // The cell shows the kind number even for kinds with no image; r.icon holds the
                // image.
                cell = std::to_string(kind);
                r.numbers[p] = kind;
                break;
            case History_Reason: cell = std::string(EventReason(kind)); break;
            case History_Time:
                cell = display.format.Local(record.time, withMs ? record.millisecond : -1);
                // Unsigned, so times past 2038 still sort after earlier ones.
                r.numbers[p] = int64_t{static_cast<uint32_t>(record.time)} * 1000 + std::clamp(record.millisecond, 0, 999);
                break;
            case History_UserName: cell = record.user; break;
            case History_Comment: cell = CommentFirstLine(record.comment); break;
            default: {
                // This uses the list's own kind, so the columns must be built for the same
                // ViewKind as the list.
                const int field = FieldOf(m_kind, c.kind);
                if (field >= 0) cell = model.FieldText(*alarm, field);
            }
        }
    }
    // Unknown kinds keep the list's default colours and icon -1.
    if (kind >= 0 && kind < kEventKindCount) {
        const StateStyle& style = styles.Style(kind);
        r.coloured = true;
        r.fore = style.fore;
        r.back = style.back;
        r.icon = EventIcon(kind);
    }
    return true;
}

// Unlike AddHistory there is no column check here, so any alarm the model knows gets a row.
bool ViewList::AddStatistics(const protocol::AlarmStatistics& stats, int period, AlarmModel& model) {
    cAlarm* alarm = model.Find(stats.handle);
    if (alarm == nullptr) return false;
    const int64_t inPeriod = PeriodEvents(stats, period);
    ViewRow& r = NewRow(stats.handle);
    for (size_t p = 0; p < m_columns.size(); ++p) {
        const ViewColumn& c = m_columns[p];
        if (c.kind == Statistics_PeriodEvents || c.kind == Statistics_TotalEvents) {
            // Only the count columns get sort numbers; every other column keeps 0.
            r.numbers[p] = c.kind == Statistics_PeriodEvents ? inPeriod : stats.total;
            r.cells[p] = CountText(r.numbers[p]);
        } else if (const int field = FieldOf(m_kind, c.kind); field >= 0) {
            r.cells[p] = model.FieldText(*alarm, field);
        }
    }
    return true;
}

std::string ViewList::CompleteComment(size_t row) const {
    const ViewRow* r = Row(row);
    if (r == nullptr) return {};
    // This returns the cell of the first hidden column, and "" when the list has none.
    for (size_t p = 0; p < m_columns.size(); ++p)
        if (m_columns[p].hidden) return r->cells[p];
    return {};
}

std::string ViewList::CopyText(const std::vector<size_t>& rows) const {
    std::string out;
    for (size_t row : rows) {
        const ViewRow* r = Row(row);
        // Rows out of range are skipped without any mark in the text.
        if (r == nullptr) continue;
        std::vector<std::string> cells;
        for (size_t p = 0; p < m_columns.size(); ++p)
            if (!m_columns[p].hidden) cells.push_back(r->cells[p]);
        // Hidden cells are left out, so the copy never holds the whole comment.
        AppendCopyLine(out, cells);
    }
    return out;
}

}  // namespace alarmcore
