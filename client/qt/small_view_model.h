// SmallView's grid model: only the rows the control lists, in the order it lists them (the
// core's SmallViewOrder), each cell as every alarm grid shows it (AlarmCellData). Once per
// tick Sync tells the view what the core list changed: rows inserted, removed or moved one
// by one, so the view's selection stays on its alarms, and changed rows in place.
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QAbstractTableModel>

#include <optional>

#include "client/core/alarm_list.h"
#include "client/core/small_view_order.h"
#include "client/core/state_styles.h"
#include "client/qt/alarm_cell_data.h"

namespace alarmqt {

class SmallViewModel : public QAbstractTableModel, private alarmcore::DisplayOrderListener {
    Q_OBJECT
public:
    SmallViewModel(alarmcore::AlarmList& list, const alarmcore::StateStyles& styles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Around every change of the list's columns or a removal of its rows.
    void BeginReset() { beginResetModel(); }
    void EndReset();
    // What the list changed since the last call, row by row; more than rowByRowLimit
    // changed rows are shown by building the rows anew (a reset: true is returned, and the
    // caller puts the selection back).
    bool Sync(size_t rowByRowLimit);
    // Sorts anew by one column (none: arrival order); the selection stays on its rows.
    void SetSort(std::optional<alarmcore::SortColumn> sort);
    // Between BeginReset and EndReset (a settings load).
    void SetSortAtReset(std::optional<alarmcore::SortColumn> sort) { m_order.SetSort(sort); }
    const std::optional<alarmcore::SortColumn>& Sort() const { return m_order.Sort(); }

    // The list row at a display row; -1 outside.
    int32_t ListRow(int row) const { return m_order.RowAt(row); }
    const alarmcore::SmallViewOrder& Order() const { return m_order; }

    void SetFonts(const StateFonts& fonts) { m_fonts = fonts; }

private:
    void BeforeInsert(int position) override;
    void AfterInsert() override { endInsertRows(); }
    void BeforeRemove(int position) override;
    void AfterRemove() override { endRemoveRows(); }
    void BeforeMove(int from, int to) override;
    void AfterMove() override { endMoveRows(); }
    void Changed(int position) override;

    alarmcore::AlarmList& m_list;
    const alarmcore::StateStyles& m_styles;
    alarmcore::SmallViewOrder m_order;
    int m_columnCount = 0;
    StateFonts m_fonts{};
};

}  // namespace alarmqt
