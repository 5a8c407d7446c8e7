/*
 * Reads every General key that the list view uses into one ListViewSettings, through a single
 * lookup, converting each text with the settings helpers. Most keys pass an empty default and take
 * whatever those helpers make of it. ZebraFade, BackColor, TreeView, DisconnectBehaviour,
 * DisableAlarmSourceMenu and ShowPrintButton pass their own defaults, and the history and
 * statistics column lists fall back to the built-in ones.
 */
#include "client/core/list_settings.h"

#include <algorithm>

#include "client/core/settings_text.h"
#include "client/core/settings_text.h"

namespace alarmcore {


ListViewSettings LoadListViewSettings(const SettingLookup& setting) {
    // Binds the section so each line below names only its key and default.
    auto general = [&](std::string_view key, std::string_view def) { return setting("General", key, def); };
    ListViewSettings s;
    s.theme = SettingsInt16(general("Theme", ""));
    s.viewOnMilliseconds = SettingsFlag(general("ViewOnMilliseconds", ""));
    s.viewOffMilliseconds = SettingsFlag(general("ViewOffMilliseconds", ""));
    s.saveFilterSettingsOnExit = SettingsFlag(general("SaveFilterSettingsOnExit", ""));
    auto withoutBlanks = [](std::string v) {
        // Removes only space characters, so "1, 3-5" becomes "1,3-5"; tabs and other blanks stay.
        v.erase(std::remove(v.begin(), v.end(), ' '), v.end());
        return v;
    };
    s.viewOnMillisecondsCategory = withoutBlanks(general("ViewOnMillisecondsCategory", ""));
    s.viewOffMillisecondsCategory = withoutBlanks(general("ViewOffMillisecondsCategory", ""));
    s.zebraFade = SettingsInt(general("ZebraFade", "20"));
    s.flashRates = general("FlashRates", "");
    // The one-byte default serves as a marker for an absent key, which leaves treeViewWidthTwips
    // empty. Any text the lookup returns instead, even an empty one, is converted.
    if (std::string w = general("TreeViewWidth", "\x01"); w != "\x01") s.treeViewWidthTwips = SettingsInt(w);
    s.backColor = SettingsInt(general("BackColor", "-1"));
    s.treeView = SettingsFlag(general("TreeView", "0"));
    s.columns = general("Columns", "");
    s.sortKey = general("SortKey", "");
    s.sortOrder = general("SortOrder", "");
    s.sorted = SettingsFlag(general("Sorted", ""));
    s.sortResetAtReload = SettingsFlag(general("SortResetAtReload", ""));
    s.sortResetTimeMs = SettingsInt(general("SortResetTime", ""));
    s.historyColumns = general("HistoryColumns", kDefaultHistoryColumns);
    s.statisticsColumns = general("StatisticsColumns", kDefaultStatisticsColumns);
    s.requireDisableComment = SettingsFlag(general("RequireDisableComment", ""));
    s.disabledViewVisible = SettingsFlag(general("DisabledViewVisible", ""));
    // The trimmed text is kept as written, and RangeListIntoFlags then fills the category flags
    // from that same text.
    s.manouverCategory = std::string(TrimBlanks(general("ManouverCategory", "")));
    RangeListIntoFlags(s.manouverCategory, s.manoeuvreCategories);
    s.enableAlarmComment = SettingsFlag(general("EnableAlarmComment", ""));
    s.appendInfoToAlarmComment = SettingsInt16(general("AppendInfoToAlarmComment", ""));
    s.doubleAckAllowed = SettingsFlag(general("DoubleAckAllowed", ""));
    s.disconnectBehaviour = SettingsInt16(general("DisconnectBehaviour", "0"));
    s.disableAlarmSourceMenu = SettingsFlag(general("DisableAlarmSourceMenu", "0"));
    s.showPrintButton = SettingsFlag(general("ShowPrintButton", "1"));
    return s;
}

}  // namespace alarmcore
