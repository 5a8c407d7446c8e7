// The alarm list control as the main window holds it: a widget that fills the window, the
// interface the core drives, and the control's AlarmStateChange event as a signal.
// The ListView is fitted in by a small adapter deriving from this class: the ListView as its
// only child in a layout, each setter and question passed on (texts through FromAnsi and
// ToAnsi of qt_text.h), and the ListView's AlarmStateChange passed on as this one.
#pragma once

#include <QWidget>

#include "watchdesk/core/alarm_control.h"

namespace watchdesk {

class AlarmView : public QWidget, public AlarmControl {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    // The state of the alarm with this handle has changed.
    void AlarmStateChange(int iHandle);
};

}  // namespace watchdesk
