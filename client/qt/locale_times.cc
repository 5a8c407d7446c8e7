#include "client/qt/locale_times.h"

#include <utility>

#include "client/core/alarm_model.h"
#include "client/qt/ansi_text.h"

namespace alarmqt {

alarmcore::TimeTextFormat LocaleTimeFormat(const QLocale& locale) {
    if (locale.language() == QLocale::C) return alarmcore::TimeTextFormat();
    alarmcore::TimeTextNames names;
    for (int m = 1; m <= 12; ++m) {
        names.shortMonths[static_cast<size_t>(m - 1)] = ToAnsi(locale.monthName(m, QLocale::ShortFormat));
        names.longMonths[static_cast<size_t>(m - 1)] = ToAnsi(locale.monthName(m, QLocale::LongFormat));
    }
    for (int d = 1; d <= 7; ++d) {  // Qt counts from Monday too
        names.shortDays[static_cast<size_t>(d - 1)] = ToAnsi(locale.dayName(d, QLocale::ShortFormat));
        names.longDays[static_cast<size_t>(d - 1)] = ToAnsi(locale.dayName(d, QLocale::LongFormat));
    }
    names.am = ToAnsi(locale.amText());
    names.pm = ToAnsi(locale.pmText());
    QString pattern = locale.dateFormat(QLocale::ShortFormat) + ' ' + locale.timeFormat(QLocale::LongFormat);
    // Newer locale data puts a narrow no-break space before the am/pm text, which the
    // system's 8-bit text does not have.
    pattern.replace(QChar(0x202F), QLatin1Char(' '));
    return alarmcore::TimeTextFormat(ToAnsi(pattern), std::move(names));
}

void UseLocaleTimes(alarmcore::AlarmModel& model) {
    alarmcore::TimeDisplay display = model.GetTimeDisplay();
    display.format = LocaleTimeFormat(QLocale());
    model.SetTimeDisplay(display);
}

}  // namespace alarmqt
