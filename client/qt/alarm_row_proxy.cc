#include "client/qt/alarm_row_proxy.h"

#include "client/qt/alarm_table_model.h"

namespace alarmqt {

namespace {

// More pending rows than this are told as one layout change. QTableView's row header walks
// every one of its sections for each row removed or moved (measured with 100 000 rows:
// 0.28 ms a removal, 0.16 ms a move, 0.004 ms an insert), while one layout change over a
// tick's worth of changes costs about 1 ms. A few changes a tick, the usual case, are told
// row by row; a flood, a view command or the initial list as one layout change.
constexpr size_t kMaxSingleSteps = 4;

}  // namespace

AlarmRowProxy::AlarmRowProxy(alarmcore::AlarmList& list, AlarmTableModel* source, QObject* parent)
    : QAbstractProxyModel(parent), m_list(list), m_source(source) {
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::dataChanged, this, &AlarmRowProxy::OnSourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        m_cachedDisplayRow = -1;
        endResetModel();
    });
    // Rows appended to the source are not shown until the order takes them (Refresh).
}

void AlarmRowProxy::SetSortColumns(const std::vector<alarmcore::SortColumn>& columns) {
    m_source->Sync();  // every row the order will hold exists in the source
    ChangeLayout([&] { m_list.SetSortColumns(columns); });
}

void AlarmRowProxy::Refresh() {
    m_source->Sync();
    if (m_list.PendingOrderCount() == 0) return;
    if (m_list.PendingOrderCount() > kMaxSingleSteps) {
        ChangeLayout([&] { m_list.ApplyOrder(nullptr); });
    } else {
        m_list.ApplyOrder(this);
    }
}

void AlarmRowProxy::ChangeLayout(const std::function<void()>& change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes (selection, current row) follow their core rows; rows no longer
    // shown lose theirs.
    const QModelIndexList before = persistentIndexList();
    std::vector<int32_t> rows;
    rows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before) rows.push_back(CoreRow(i.row()));
    change();
    m_cachedDisplayRow = -1;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int32_t position = m_list.Order().PositionOf(rows[static_cast<size_t>(k)]);
        after.push_back(position < 0 ? QModelIndex() : index(position, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void AlarmRowProxy::BeforeOrderStep(const alarmcore::OrderStep& step) {
    switch (step.kind) {
    case alarmcore::OrderStep::kInsert: beginInsertRows({}, step.to, step.to); break;
    case alarmcore::OrderStep::kRemove: beginRemoveRows({}, step.from, step.from); break;
    // The order reports only moves that change the row's place, which Qt accepts.
    case alarmcore::OrderStep::kMove: beginMoveRows({}, step.from, step.from, {}, step.to); break;
    }
}

void AlarmRowProxy::AfterOrderStep(const alarmcore::OrderStep& step) {
    m_cachedDisplayRow = -1;
    switch (step.kind) {
    case alarmcore::OrderStep::kInsert: endInsertRows(); break;
    case alarmcore::OrderStep::kRemove: endRemoveRows(); break;
    case alarmcore::OrderStep::kMove: endMoveRows(); break;
    }
}

void AlarmRowProxy::OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles) {
    if (!topLeft.isValid() || !bottomRight.isValid()) return;
    // A row not in the order yet is drawn afresh when it is inserted.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int32_t position = m_list.Order().PositionOf(row);
        if (position >= 0) emit dataChanged(index(position, topLeft.column()), index(position, bottomRight.column()), roles);
    }
}

int32_t AlarmRowProxy::CoreRow(int displayRow) const {
    if (displayRow != m_cachedDisplayRow) {
        m_cachedCoreRow = m_list.Order().RowAt(displayRow);
        m_cachedDisplayRow = displayRow;
    }
    return m_cachedCoreRow;
}

QModelIndex AlarmRowProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || !hasIndex(row, column, parent)) return {};
    return createIndex(row, column);
}

QModelIndex AlarmRowProxy::parent(const QModelIndex&) const { return {}; }

int AlarmRowProxy::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.Order().Size());
}

int AlarmRowProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_source->columnCount();
}

bool AlarmRowProxy::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex AlarmRowProxy::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this) return {};
    return m_source->index(CoreRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex AlarmRowProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return {};
    const int32_t position = m_list.Order().PositionOf(sourceIndex.row());
    return position < 0 ? QModelIndex() : index(position, sourceIndex.column());
}

QVariant AlarmRowProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    // The columns are the source's own; only rows are rearranged.
    if (orientation == Qt::Horizontal) return m_source->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

}  // namespace alarmqt
