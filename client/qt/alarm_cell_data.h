// What an alarm grid shows in one cell of a row of the core's AlarmList, role by role: the
// text (the state icon column shows its picture instead), the picture, the row's colours
// (the flash phase's back colour while its state flashes) in every column but the first,
// which keeps the grid's, the state's font and the column's alignment. ListView's and SmallView's models both answer through it.
#pragma once

#include <QFont>
#include <QVariant>

#include <array>

#include "client/core/alarm_list.h"
#include "client/core/state_styles.h"

namespace alarmqt {

using StateFonts = std::array<QFont, alarmcore::kStateCount>;

// An empty QVariant for a row or column outside the list and for other roles.
QVariant AlarmCellData(const alarmcore::AlarmList& list, const alarmcore::StateStyles& styles,
                       const StateFonts& fonts, bool flashing, int32_t listRow, int column, int role);
// The caption and alignment of a column's header.
QVariant AlarmHeaderData(const alarmcore::AlarmList& list, int section, Qt::Orientation orientation, int role);

}  // namespace alarmqt
