// Alarm times in the operator's own form: the locale's short date and long time, as the
// desktop shows them. Where the locale is C or POSIX (no regional settings at all: scripts,
// services, tests) the fixed form "yyyy-MM-dd HH:mm:ss" stays, which is also the Swedish one.
#pragma once

#include <QLocale>

#include "client/core/time_text.h"

namespace alarmcore {
class AlarmModel;
}

namespace alarmqt {

alarmcore::TimeTextFormat LocaleTimeFormat(const QLocale& locale);

// At a control's creation: its model shows times in the form of the default locale (the
// system's, unless the host chose another with QLocale::setDefault).
void UseLocaleTimes(alarmcore::AlarmModel& model);

}  // namespace alarmqt
