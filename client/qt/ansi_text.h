// The system's 8-bit text (Windows-1252) and QString, converted where the widgets show or
// take text; the model and the wire keep the bytes as they are.
#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

#include "client/core/colour.h"

namespace alarmqt {

QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);

// A settings colour (red + 256 × green + 65536 × blue); -1 is the button-face colour of the
// palette given.
QColor ToQColor(alarmcore::Colour c, const QColor& buttonFace = QColor(240, 240, 240));

}  // namespace alarmqt
