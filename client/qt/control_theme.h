// The visual theme of a control's lists and toolbar: the number in the per-user store
// ("AlarmListView", "Parameters", "Theme"; "6" when there is none) at creation, and the
// settings key Theme at each settings load (0 without it), stored again when it changes.
// Qt's styles stand in for the themes:
//   0 and below   the host application's own style (the control sets none)
//   1 to 5        Qt's "Windows" style: raised buttons, bevelled headers
//   6 and above   Qt's "Fusion" style: flat buttons and headers
// A style this Qt does not have gives the host's style as well.
//
// Single-threaded: the user-interface thread.
#pragma once

#include <initializer_list>

class QStyle;
class QWidget;

namespace alarmqt {

constexpr int kCreationTheme = 6;

// The style a theme gives; null for the host's own.
QStyle* ThemeStyle(int theme);
// Each widget and every widget inside it takes the theme's style (a widget's style is not
// passed on to its children by Qt).
void ApplyTheme(int theme, std::initializer_list<QWidget*> widgets);

// The per-user store's theme: the one in force at a control's creation.
int StoredTheme();
// The settings load's step: a theme that differs from the one in force comes into force
// and is stored; true when the control must apply it.
bool TakeSettingsTheme(int& inForce, int theme);

}  // namespace alarmqt
