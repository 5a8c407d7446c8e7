/*
 * Holds the right-click snapshot while the menu is open, so Handles returns it instead of the
 * current rows; only focus going to the control's own menu keeps the selection.
 */
#include "client/core/small_view_selection.h"

namespace alarmcore {

bool FocusLossUnselects(FocusLoss loss) { return loss != FocusLoss::ToOwnMenu; }

void CommandSelection::MenuOpened(std::vector<int32_t> selected) {
    m_snapshot = std::move(selected);
    m_menuOpen = true;
}

void CommandSelection::MenuDone() {
    m_menuOpen = false;
    m_snapshot.clear();
}

std::vector<int32_t> CommandSelection::Handles(const std::vector<int32_t>& selectedNow) const {
    return m_menuOpen ? m_snapshot : selectedNow;
}

}  // namespace alarmcore
