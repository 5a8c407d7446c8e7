// Twips (1/1 440 inch), the unit of lengths in the settings and the stores, against the
// pixels of the screen a widget is on: 15 twips a pixel at 96 dpi.
#pragma once

#include <QWidget>

namespace alarmqt {

inline double TwipsPerPixel(const QWidget* w) {
    const double dpi = w->logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

}  // namespace alarmqt
