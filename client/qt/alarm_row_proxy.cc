#include "client/qt/alarm_row_proxy.h"

namespace alarmqt {

AlarmRowProxy::AlarmRowProxy(const alarmcore::AlarmList& list, QObject* parent)
    : QSortFilterProxyModel(parent), m_list(list) {
    // Re-sorting on every dataChanged would cost a sort per changed row; ListView decides
    // once per tick instead.
    setDynamicSortFilter(false);
}

void AlarmRowProxy::SetSortColumns(const std::vector<alarmcore::SortColumn>& columns) {
    m_sort = columns;
    // The proxy sorts "ascending" by lessThan, which applies each column's own direction.
    sort(m_sort.empty() ? -1 : 0, Qt::AscendingOrder);
    invalidate();
}

std::vector<int> AlarmRowProxy::SortColumnPositions() const {
    std::vector<int> out;
    for (const auto& s : m_sort) out.push_back(s.column);
    return out;
}

bool AlarmRowProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const alarmcore::ListRow* r = m_list.Row(sourceRow);
    return r != nullptr && r->visible;
}

bool AlarmRowProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int a = left.row(), b = right.row();
    for (const alarmcore::SortColumn& s : m_sort) {
        const int c = m_list.Compare(a, b, s.column);
        if (c != 0) return (c < 0) == s.ascending;
    }
    return a < b;  // equal rows keep their creation order
}

}  // namespace alarmqt
