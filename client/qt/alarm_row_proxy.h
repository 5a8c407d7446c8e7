// Hides the rows the core marks invisible and sorts by the list's sort columns, each with
// its own direction. Filtering and sorting read the core's flags and values directly;
// ListView invalidates the proxy only when visibility or a sort value changed.
#pragma once

#include <QSortFilterProxyModel>

#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/list_sort.h"

namespace alarmqt {

class AlarmRowProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit AlarmRowProxy(const alarmcore::AlarmList& list, QObject* parent = nullptr);

    // Empty: the rows in the order they were created.
    void SetSortColumns(const std::vector<alarmcore::SortColumn>& columns);
    const std::vector<alarmcore::SortColumn>& SortColumns() const { return m_sort; }
    std::vector<int> SortColumnPositions() const;

    // Filters and sorts again.
    void Refresh() { invalidate(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const alarmcore::AlarmList& m_list;
    std::vector<alarmcore::SortColumn> m_sort;
};

}  // namespace alarmqt
