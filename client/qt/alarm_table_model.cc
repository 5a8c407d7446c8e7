/*
 * Presents every row of the core alarm list as a flat Qt table, reading each cell from the core on
 * demand through AlarmCellData or the extra sort, handle and row roles. The row and column counts
 * the view sees are cached and change only in EndReset or Sync, so a row the core has added stays
 * invisible to the view until Sync announces it.
 */
#include "client/qt/alarm_table_model.h"

#include <algorithm>

#include "client/qt/alarm_cell_data.h"
#include "client/qt/ansi_text.h"

namespace alarmqt {

using alarmcore::ListRow;

AlarmTableModel::AlarmTableModel(const alarmcore::AlarmList& list, const alarmcore::StateStyles& styles,
                                 QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_styles(styles) {}

int AlarmTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columnCount;
}

void AlarmTableModel::EndReset() {
    // The cached counts are refreshed only here and in Sync; rowCount, data and headerData go by
    // them, not by the core's current size.
    m_rowCount = static_cast<int>(m_list.Rows().size());
    m_columnCount = static_cast<int>(m_list.Columns().size());
    endResetModel();
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount || index.column() >= m_columnCount) return {};
    const ListRow* r = m_list.Row(index.row());
    if (r == nullptr || static_cast<size_t>(index.column()) >= r->cells.size()) return {};
    switch (role) {
    case SortRole: {
        const alarmcore::ListColumn& col = m_list.Columns()[static_cast<size_t>(index.column())];
        const alarmcore::ListCell& cell = r->cells[static_cast<size_t>(index.column())];
        // Numeric keys sort by the cell's number as a 64-bit integer; other keys sort by their
        // text.
        if (alarmcore::IsNumericKey(col.keyNumber)) return QVariant::fromValue<qlonglong>(cell.number);
        return FromAnsi(cell.text);
    }
    case HandleRole:
        return r->handle;
    case ListRowRole:
        return index.row();
    default:
        return AlarmCellData(m_list, m_styles, m_fonts, m_flashing, index.row(), index.column(), role);
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section >= m_columnCount) return {};
    return AlarmHeaderData(m_list, section, orientation, role);
}

void AlarmTableModel::Sync() {
    // TakeChanges is not const, so the const reference is cast to call it.
    alarmcore::ListChanges changes = const_cast<alarmcore::AlarmList&>(m_list).TakeChanges();
    const int rows = static_cast<int>(m_list.Rows().size());
    // Sync only ever raises the row count; removals have to go through BeginReset and EndReset.
    if (rows > m_rowCount) {
        beginInsertRows({}, m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    }
    // One dataChanged per run of neighbouring rows.
    std::vector<int32_t>& changed = changes.rows;
    // Sorted, the list splits into runs: {7, 3, 4, 5} becomes 3 to 5 and 7, two signals. A
    // duplicate ends a run, so {3, 3, 4} gives 3, then 3 to 4.
    std::sort(changed.begin(), changed.end());
    const int lastColumn = std::max(0, m_columnCount - 1);
    for (size_t i = 0; i < changed.size();) {
        size_t j = i;
        while (j + 1 < changed.size() && changed[j + 1] == changed[j] + 1) ++j;
        if (changed[j] < m_rowCount)
            emit dataChanged(index(changed[i], 0), index(std::min<int>(changed[j], m_rowCount - 1), lastColumn));
        i = j + 1;
    }
}

}  // namespace alarmqt
