/*
 * Reads filter shortcut definitions from settings entries, splits a shortcut's parameter into a
 * filter action, and applies its source list to the alarm sources' visibility. Each entry is
 * "caption,tooltip,…=parameter", and a filter parameter reads "FILTER:field=expression:sources".
 */
#include "client/core/filter_shortcuts.h"

#include "client/core/operator_filter.h"
#include "client/core/settings_text.h"
#include "platform/text.h"

namespace alarmcore {

std::vector<FilterShortcut> ReadFilterShortcuts(const std::vector<std::string>& entries) {
    std::vector<FilterShortcut> out;
    for (const std::string& entry : entries) {
        // An empty entry ends the list as the section's end does, and at most kMaxFilterShortcuts
        // entries are read.
        if (entry.empty() || static_cast<int>(out.size()) >= kMaxFilterShortcuts) break;
        if (entry.front() == ';') continue;
        std::string_view line = entry;
        size_t eq = line.find('=');
        // Without "=" the whole line is the head and the parameter stays empty.
        std::string_view head = line.substr(0, eq);
        size_t comma = head.find(',');
        FilterShortcut s;
        s.caption = std::string(head.substr(0, comma));
        if (comma != std::string_view::npos) {
            std::string_view tip = head.substr(comma + 1);
            s.tooltip = std::string(tip.substr(0, tip.find(',')));
        }
        if (eq != std::string_view::npos) s.parameter = std::string(TrimBlanks(line.substr(eq + 1)));
        out.push_back(std::move(s));
    }
    return out;
}

ShortcutAction ParseShortcutParameter(std::string_view parameter) {
    ShortcutAction a;
    // "FILTER" is compared without letter case; any other action only leaves isFilter false.
    a.isFilter = platform::text::EqualsNoCase(FieldAt(parameter, ":", 0), "FILTER");
    if (!a.isFilter) return a;
    a.sources = std::string(TrimBlanks(FieldAt(parameter, ":", 2)));
    const std::string fieldPart = FieldAt(parameter, ":", 1);
    size_t eq = fieldPart.find('=');
    // Without "=" in the field part, field and expression keep their defaults but the sources
    // already read stay.
    if (eq == std::string::npos) return a;
    a.field = FilterFieldPosition(fieldPart.substr(0, eq), true);
    std::string_view expression = std::string_view(fieldPart).substr(eq + 1);
    // The expression stops at a second "=".
    a.expression = std::string(expression.substr(0, expression.find('=')));
    return a;
}

bool ApplyShortcutSources(std::string_view sources, std::vector<cAlarmSource>& all) {
    if (sources.empty()) return false;
    // "*" shows every hidden source that the alarm source filter includes, and reports true only
    // when at least one changed.
    if (sources == "*") {
        bool shown = false;
        for (size_t i = 1; i < all.size(); ++i) {
            if (!all[i].m_Visible && all[i].m_IsIncludedInAlarmSourceFilter) {
                all[i].m_Visible = true;
                shown = true;
            }
        }
        return shown;
    }
    // Source 0 is never touched; every other source is visible exactly when its name matches a
    // trimmed list item, letter case ignored: "A, b" shows A and B and hides the rest.
    for (size_t i = 1; i < all.size(); ++i) {
        all[i].m_Visible = false;
        std::string_view rest = sources;
        for (;;) {
            size_t comma = rest.find(',');
            if (platform::text::EqualsNoCase(TrimBlanks(rest.substr(0, comma)), all[i].m_Name)) all[i].m_Visible = true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

}  // namespace alarmcore
