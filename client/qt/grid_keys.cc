/*
 * Handles the four keys shared by the alarm grids and reports whether the key was one of them, so
 * the caller passes the others on.
 */
#include "client/qt/grid_keys.h"

#include <QAction>
#include <QKeyEvent>
#include <QTableView>

namespace alarmqt {

bool HandleAlarmGridKey(const QKeyEvent& key, QTableView& grid, bool allowAck, QAction* acknowledge,
                        const std::function<void()>& copySelection) {
    if (key.key() == Qt::Key_Escape) {
        grid.clearSelection();
        return true;
    }
    if (key.key() == Qt::Key_F9) {
        if (allowAck && acknowledge != nullptr) {
            // A disabled QAction ignores trigger(), so the entry is enabled first.
            acknowledge->setEnabled(true);
            acknowledge->trigger();
        }
        // F9 is consumed even without permission, so it never reaches the grid's own key handling.
        return true;
    }
    if (key.matches(QKeySequence::SelectAll)) {
        grid.selectAll();  // the grid's model holds only the rows the operator can see
        return true;
    }
    if (key.matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    return false;
}

}  // namespace alarmqt
