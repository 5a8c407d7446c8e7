// The keys of an alarm grid, the same in ListView and SmallView: Esc unselects, F9
// acknowledges the selected alarms (only with AllowUserToAck; the entry is enabled for it as
// the menu's opening would), Ctrl+A selects every row shown, Ctrl+C copies the selection.
#pragma once

#include <functional>

class QAction;
class QKeyEvent;
class QTableView;

namespace alarmqt {

// True when the key was one of these (and was handled).
bool HandleAlarmGridKey(const QKeyEvent& key, QTableView& grid, bool allowAck, QAction* acknowledge,
                        const std::function<void()>& copySelection);

}  // namespace alarmqt
