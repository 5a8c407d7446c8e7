// The box that tells the operator of a connection failure. Such a failure comes again at
// every reconnect (a server that accepts and never sends keepalives fails every few
// seconds), so one box per failure is open at a time: while a box with the same text is
// open, the failure does not open another, and the operator is not buried in boxes.
#pragma once

#include <QString>

class QWidget;

namespace alarmqt {

// Not modal: the control goes on reconnecting while the operator reads it.
void ShowFailureOnce(QWidget& parent, const QString& text);

}  // namespace alarmqt
