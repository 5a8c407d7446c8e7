// Which alarms a SmallView's commands act on, and when its selection goes.
//
// The control unselects every row when its grid loses the input focus. Its own pop-up menu
// takes the focus as it opens, though, so the rule applied as it stands would empty the
// selection between the right-click and the command: a disable or an acknowledge chosen from
// the menu would be sent for no alarm at all. So the alarms are taken at the right-click (a
// snapshot the menu's commands act on), and the focus change of the menu itself does not
// unselect. Keys (F9) act on the rows selected when they are pressed.
//
// Not thread-safe; lives on the user-interface thread with the control.
#pragma once

#include <cstdint>
#include <vector>

namespace alarmcore {

// Where the input focus went when the grid lost it.
enum class FocusLoss {
    ToOwnMenu,   // the control's pop-up menu opened
    Elsewhere,   // another widget or window, a dialog, another program
};

bool FocusLossUnselects(FocusLoss loss);

class CommandSelection {
public:
    // The right-click: the handles selected as the menu opens.
    void MenuOpened(std::vector<int32_t> selected);
    // The menu has gone and whatever command it ran has taken its alarms.
    void MenuDone();
    bool MenuOpen() const { return m_menuOpen; }
    // The alarms a command acts on: the snapshot while a menu is open or running its
    // command, otherwise the rows selected now.
    std::vector<int32_t> Handles(const std::vector<int32_t>& selectedNow) const;

private:
    bool m_menuOpen = false;
    std::vector<int32_t> m_snapshot;
};

}  // namespace alarmcore
