// A history or statistics list of the core (alarmcore::ViewList) as a Qt item model. The
// rows change only when an answer is complete (or the list is emptied), so the model is
// reset then rather than told row by row; the list is not on screen meanwhile.
#pragma once

#include <QAbstractTableModel>

#include "client/core/view_list.h"

namespace alarmqt {

class ViewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { SortRole = Qt::UserRole + 1 };

    ViewTableModel(const alarmcore::ViewList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the core list's rows or columns changed.
    void Reset();

private:
    const alarmcore::ViewList& m_list;
    int m_rows = 0;
    int m_columns = 0;
};

}  // namespace alarmqt
