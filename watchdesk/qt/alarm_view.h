// The alarm list control as the main window holds it: a widget that fills the window, the
// interface the core drives, and the control's AlarmStateChange event as a signal.
// HostedListView (hosted_list_view.h) fits the ListView in; the window's tests put a fake
// in its place.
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
