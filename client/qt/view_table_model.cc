/*
 * Serves a core ViewList to Qt views. Reset takes the row and column counts between
 * beginResetModel and endResetModel, and rowCount, columnCount, data and headerData answer from
 * those counts while reading cells from the list on each call. In a history list, the icon column
 * shows ImageSetEntry's picture instead of its number. SortRole gives numeric columns their number
 * and other columns their text.
 */
#include "client/qt/view_table_model.h"

#include "client/qt/ansi_text.h"
#include "client/qt/state_images.h"

namespace alarmqt {

using alarmcore::ColumnAlign;
using alarmcore::ViewColumn;
using alarmcore::ViewRow;

namespace {

int Alignment(ColumnAlign a) {
    switch (a) {
    case ColumnAlign::Centre: return int(Qt::AlignCenter);
    case ColumnAlign::Right: return int(Qt::AlignRight | Qt::AlignVCenter);
    default: return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

}  // namespace

ViewTableModel::ViewTableModel(const alarmcore::ViewList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {}

// A valid parent would mean a child of a cell, and a flat table has none.
int ViewTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ViewTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

void ViewTableModel::Reset() {
    beginResetModel();
    // The counts reported change only here, so views see the list's size as of the last Reset.
    m_rows = static_cast<int>(m_list.Rows().size());
    m_columns = static_cast<int>(m_list.Columns().size());
    endResetModel();
}

QVariant ViewTableModel::data(const QModelIndex& index, int role) const {
    // This rejects indexes beyond the counts taken at the last Reset.
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns) return {};
    const ViewRow* r = m_list.Row(static_cast<size_t>(index.row()));
    const size_t column = static_cast<size_t>(index.column());
    // A row may have fewer cells than there are columns; the missing cells stay empty.
    if (r == nullptr || column >= r->cells.size()) return {};
    const ViewColumn& col = m_list.Columns()[column];
    const bool iconColumn = m_list.Kind() == alarmcore::ViewKind::History && col.kind == alarmcore::History_Icon;
    switch (role) {
    case Qt::DisplayRole:
        // The icon column shows the event's picture; its number is for copying and sorting.
        if (iconColumn && !ImageSetEntry(r->icon).isNull()) return {};
        return FromAnsi(r->cells[column]);
    case Qt::DecorationRole:
        return iconColumn ? QVariant(ImageSetEntry(r->icon)) : QVariant();
    case Qt::ForegroundRole:
        // The icon column keeps the default colours; the other cells of a coloured row take the
        // row's colours.
        return r->coloured && !iconColumn ? QVariant(ToQColor(r->fore)) : QVariant();
    case Qt::BackgroundRole:
        return r->coloured && !iconColumn ? QVariant(ToQColor(r->back)) : QVariant();
    case Qt::TextAlignmentRole:
        return iconColumn ? int(Qt::AlignCenter) : Alignment(col.align);
    case SortRole:
        // Sorting by number puts 10 after 9, where text would put it before.
        if (col.numeric) return QVariant::fromValue<qlonglong>(r->numbers[column]);
        return FromAnsi(r->cells[column]);
    default:
        return {};
    }
}

QVariant ViewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections beyond the column count get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) return {};
    const ViewColumn& col = m_list.Columns()[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return FromAnsi(col.caption);
    if (role == Qt::TextAlignmentRole) return Alignment(col.align);
    return {};
}

}  // namespace alarmqt
