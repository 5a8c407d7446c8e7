// The filter shortcut buttons of the toolbar (ids 2000 to 2019), configured by the settings
// section "ToolbarShortCuts", one line each:
//   caption,tooltip=FILTER:<field key>=<expression>:<sources>
// sources: empty leaves the sources' visibility alone, "*" shows every included source, a
// comma list shows only the sources of those names (letter case ignored, no wildcards)
// besides source 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/core/alarm.h"

namespace alarmcore {

constexpr int kMaxFilterShortcuts = 20;

struct FilterShortcut {
    std::string caption;
    std::string tooltip;
    std::string parameter;  // after the first "=", trimmed
};

// The section's entries in order until the first empty one; ";" entries skipped; at most 20.
std::vector<FilterShortcut> ReadFilterShortcuts(const std::vector<std::string>& entries);

struct ShortcutAction {
    bool isFilter = false;   // the first ":"-part is "FILTER" (letter case ignored)
    int field = 0;           // filter field position; 0: the operator filter is not touched
    std::string expression;  // after the field key's "=", up to the next "=" (not trimmed)
    std::string sources;     // the third ":"-part, trimmed
};
ShortcutAction ParseShortcutParameter(std::string_view parameter);

// Applies the sources part to the sources' m_Visible. Returns whether the list must be
// rebuilt for it: with "*" when some source was shown, with a list always.
bool ApplyShortcutSources(std::string_view sources, std::vector<cAlarmSource>& all);

}  // namespace alarmcore
