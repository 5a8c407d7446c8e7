// The rows the grid shows, in the order it shows them: display row n is the core row at
// position n of the alarm list's display order (AlarmList::Order), over the model of every
// row (AlarmTableModel).
//
// Nothing here filters or sorts: the core keeps the order and moves only the rows that
// changed. Refresh tells the view what the order did since the last call. A few changes are
// told exactly: a row that appeared is inserted, one that went is removed, one whose sort
// value changed is moved. A new sort, or more changes than single steps are worth to the
// view (see kMaxSingleSteps), is told as one layout change. Either way the persistent
// indexes (the selection, the current row) follow their alarms, and nothing is re-sorted.
//
// Single-threaded: the user-interface thread, with the ListView that owns it.
#pragma once

#include <QAbstractProxyModel>

#include <functional>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/list_sort.h"

namespace alarmqt {

class AlarmTableModel;

class AlarmRowProxy : public QAbstractProxyModel, private alarmcore::OrderListener {
    Q_OBJECT
public:
    AlarmRowProxy(alarmcore::AlarmList& list, AlarmTableModel* source, QObject* parent = nullptr);

    // Empty: the rows in the order they were created.
    void SetSortColumns(const std::vector<alarmcore::SortColumn>& columns);
    const std::vector<alarmcore::SortColumn>& SortColumns() const { return m_list.SortColumns(); }

    // Brings the view up to date with the core: new rows and changed cells, then every row
    // that came, went or changed place.
    void Refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The core row shown at a display row; -1 outside the list.
    int32_t CoreRow(int displayRow) const;

private:
    void BeforeOrderStep(const alarmcore::OrderStep& step) override;
    void AfterOrderStep(const alarmcore::OrderStep& step) override;
    // change rearranges the order; the view hears one layout change.
    void ChangeLayout(const std::function<void()>& change);
    void OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    alarmcore::AlarmList& m_list;
    AlarmTableModel* m_source;
    // The last display row looked up: painting asks for every role of every cell of a row.
    mutable int m_cachedDisplayRow = -1;
    mutable int32_t m_cachedCoreRow = -1;
};

}  // namespace alarmqt
