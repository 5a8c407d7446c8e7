// Every key of section "General" that the alarm list control reads, with its default, as the
// settings load reads them (all through the two-text lookup: the primary file over
// AlarmListView.ini). Which part of the control acts on which key is noted beside it.
#pragma once

#include <optional>
#include <string>

#include "client/core/colour.h"
#include "client/core/settings_text.h"
#include "client/core/state_styles.h"

namespace alarmcore {

inline constexpr const char* kDefaultHistoryColumns =
    "Icon,Reason,Category,Time,UserName,Area,Tag,Comment,Description,Name,Custom1,Custom2,"
    "Custom3,Custom4,Custom5,Custom6,Custom7,Custom8";
inline constexpr const char* kDefaultStatisticsColumns =
    "Category,Area,Tag,PeriodEvents,TotalEvents,Description,Name,Custom1,Custom2,Custom3,"
    "Custom4,Custom5,Custom6,Custom7,Custom8";

struct ListViewSettings {
    // Step 4 of the settings load.
    int16_t theme = 0;
    bool viewOnMilliseconds = false;
    bool viewOffMilliseconds = false;
    bool saveFilterSettingsOnExit = false;
    std::string viewOnMillisecondsCategory;   // range list; the model builds its flag table
    std::string viewOffMillisecondsCategory;
    int32_t zebraFade = 20;
    std::string flashRates;
    std::optional<int32_t> treeViewWidthTwips;  // none: the tree keeps its current width
    Colour backColor = kButtonFace;
    // Step 6.
    bool treeView = false;
    // Step 7.
    std::string columns;
    std::string sortKey, sortOrder;
    bool sorted = false, sortResetAtReload = false;
    int32_t sortResetTimeMs = 0;
    // Step 8.
    std::string historyColumns = kDefaultHistoryColumns;
    std::string statisticsColumns = kDefaultStatisticsColumns;
    // Step 11.
    bool requireDisableComment = false;
    bool disabledViewVisible = false;   // also shows toolbar button 207
    std::string manouverCategory;       // as written; not empty shows toolbar button 208
    CategoryFlags manoeuvreCategories;  // categories 0..256
    bool enableAlarmComment = false;
    int16_t appendInfoToAlarmComment = 0;
    bool doubleAckAllowed = false;
    int16_t disconnectBehaviour = 0;    // 2: blink red while disconnected
    bool disableAlarmSourceMenu = false;
    bool showPrintButton = true;

    bool IsManoeuvreCategory(int category) const {
        return manoeuvreCategories.Has(category);
    }
};

ListViewSettings LoadListViewSettings(const SettingLookup& setting);

}  // namespace alarmcore
