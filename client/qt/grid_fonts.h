// The fonts of an alarm grid from the state styles: the base font is that of active
// unacknowledged alarms (state 1) at 80 % of its size, each state adds its own bold and
// italic, and a row is as high as the base font's size in pixels plus 4.
#pragma once

#include <QFont>

#include "client/core/state_styles.h"
#include "client/qt/alarm_cell_data.h"

class QTableView;

namespace alarmqt {

struct GridFonts {
    QFont base;
    StateFonts states;
    int rowHeight = 0;  // pixels
};

GridFonts MakeGridFonts(const alarmcore::StateStyles& styles, int logicalDpiY);
// The base font and the row height on the grid.
void ApplyGridFonts(QTableView& grid, const GridFonts& fonts);

}  // namespace alarmqt
