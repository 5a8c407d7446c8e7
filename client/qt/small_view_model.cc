/*
 * Exposes the core alarm list to Qt as a table whose rows follow m_order, mapping each display row
 * to its list row before AlarmCellData builds a cell. Sync drains the list's pending changes: a
 * few are passed on row by row through the order's Before/After callbacks below, many rebuild the
 * order inside a model reset. BeginReset must precede EndReset.
 */
#include "client/qt/small_view_model.h"

namespace alarmqt {

SmallViewModel::SmallViewModel(alarmcore::AlarmList& list, const alarmcore::StateStyles& styles, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_styles(styles) {}

int SmallViewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_order.Size(); }

int SmallViewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columnCount; }

QVariant SmallViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= m_columnCount) return {};
    return AlarmCellData(m_list, m_styles, m_fonts, true, m_order.RowAt(index.row()), index.column(), role);
}

QVariant SmallViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section >= m_columnCount) return {};
    return AlarmHeaderData(m_list, section, orientation, role);
}

void SmallViewModel::EndReset() {
    // The rebuild already covers the pending changes, so they are dropped here; otherwise the next
    // Sync would apply them a second time.
    m_list.TakeChanges();
    m_order.Rebuild(m_list);
    m_columnCount = static_cast<int>(m_list.Columns().size());
    endResetModel();
}

bool SmallViewModel::Sync(size_t rowByRowLimit) {
    alarmcore::ListChanges changes = m_list.TakeChanges();
    // With a limit of 10, three changed rows are applied row by row and false is returned; twelve
    // rows cause a reset and true, so the caller restores the selection.
    if (changes.rows.size() <= rowByRowLimit) {
        m_order.Apply(m_list, changes, *this);
        return false;
    }
    beginResetModel();
    m_order.Rebuild(m_list);
    endResetModel();
    return true;
}

void SmallViewModel::SetSort(std::optional<alarmcore::SortColumn> sort) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int32_t> rows;
    rows.reserve(static_cast<size_t>(before.size()));
    // Each persistent index's list row is recorded before the order changes, so the index can be
    // found again after the re-sort.
    for (const QModelIndex& i : before) rows.push_back(m_order.RowAt(i.row()));
    m_order.SetSort(sort);
    m_order.Rebuild(m_list);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int position = m_order.PositionOf(rows[static_cast<size_t>(i)]);
        // A row that is missing from the new order gets an invalid index.
        after << (position < 0 ? QModelIndex() : index(position, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SmallViewModel::BeforeInsert(int position) { beginInsertRows({}, position, position); }

void SmallViewModel::BeforeRemove(int position) { beginRemoveRows({}, position, position); }

void SmallViewModel::BeforeMove(int from, int to) { beginMoveRows({}, from, from, {}, to); }

void SmallViewModel::Changed(int position) {
    // With no columns this still signals column 0, not -1.
    emit dataChanged(index(position, 0), index(position, std::max(0, m_columnCount - 1)));
}

}  // namespace alarmqt
