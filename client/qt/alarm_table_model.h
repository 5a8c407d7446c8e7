// The alarm list as a Qt item model: every row of the core's AlarmList, visible or not (the
// proxy shows the visible ones in display order). The model never recomputes a row; it only tells the view what the
// core changed, once per tick, so 500 changed rows in a list of 100 000 cost 500 rows of
// work, not a reset.
#pragma once

#include <QAbstractTableModel>
#include <QFont>

#include <array>

#include "client/core/alarm_list.h"
#include "client/core/state_styles.h"
#include "client/qt/alarm_cell_data.h"

namespace alarmqt {

class AlarmTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles {
        SortRole = Qt::UserRole + 1,  // raw value: a number for numeric keys, else the text
        HandleRole,
        ListRowRole,                  // the row's index in the core list
    };

    AlarmTableModel(const alarmcore::AlarmList& list, const alarmcore::StateStyles& styles,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Around every change of the core's columns or a removal of its rows.
    void BeginReset() { beginResetModel(); }
    void EndReset();

    // What the core changed since the last call, told to the view: rows added, cells
    // changed. Where rows are shown is the display order's business (AlarmRowProxy).
    void Sync();

    // Fonts of the five states (from the settings load).
    void SetFonts(const StateFonts& fonts) { m_fonts = fonts; }
    void SetFlashing(bool on) { m_flashing = on; }

private:
    const alarmcore::AlarmList& m_list;
    const alarmcore::StateStyles& m_styles;
    int m_rowCount = 0;
    int m_columnCount = 0;
    StateFonts m_fonts{};
    bool m_flashing = true;
};

}  // namespace alarmqt
