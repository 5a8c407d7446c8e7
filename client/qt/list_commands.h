// Command ids of the alarm list's toolbar and pop-up menu. Toolbar ids are the system's own
// (the filter and history parts use more of them); the pop-up menu's entries have names in
// the system and get ids from 10000 here, so every command is reached the same way:
// ListView::Command(id) gives its QAction, and the part that owns the command connects to
// its triggered() signal.
#pragma once

#include "client/core/operator_commands.h"

namespace alarmqt {

enum CommandId : int {
    // Toolbar.
    Cmd_ViewAlarms = 200,        // "Alla &larm"
    Cmd_ViewAllTags = 201,       // "&Alla larmtaggar"
    Cmd_Filter = 202,
    Cmd_TreeView = 203,          // "&Trädvy"
    Cmd_Print = 204,             // "Skriv ut alla objekt"
    Cmd_FilterField = 205,
    Cmd_FilterExpression = 206,
    Cmd_ViewDisabled = 207,      // "&Blockerade larm"
    Cmd_ViewManoeuvres = 208,    // "&Manövrar"
    Cmd_CopySelection = 107,     // "&Exportera valda objekt till klippbordet"
    Cmd_AlarmSources = 300,

    // Alarm pop-up menu (Menu_PopupAlarm_*).
    Menu_PopupAlarm_Acknowledge = 10000,
    Menu_PopupAlarm_AlarmComment = 10001,
    Menu_PopupAlarm_Disable = 10002,          // opens the delay submenu
    Menu_PopupAlarm_Disable_Delays = 10100,   // first delay entry; entry k is 10100 + k, k < 100
    Menu_PopupAlarm_Enable = 10003,
    Menu_PopupAlarm_Filter = 10004,
    Menu_PopupAlarm_History = 10005,          // opens a submenu (history views)
    Menu_PopupAlarm_Historys = 10200,         // four entries, 10200..10203
    Menu_PopupAlarm_HistoryFree = 10204,
    Menu_PopupAlarm_Statistic = 10006,        // opens a submenu
    Menu_PopupAlarm_Statistics = 10300,       // four entries, 10300..10303
    Menu_PopupAlarm_Statistic_Clear = 10304,
    Menu_PopupAlarm_GoToPage = 10007,
    Menu_PopupAlarm_Manage = 10008,           // opens a submenu
    Menu_PopupAlarm_Manage_Inactivate = 10009,
    Menu_PopupAlarm_Manage_Activate = 10010,
    Menu_PopupAlarm_Manage_Remove = 10011,
    Menu_PopupAlarm_Free = 10400,             // host entries; entry k is 10400 + k
};

static_assert(Menu_PopupAlarm_Disable_Delays + alarmcore::kMaxDisableDelays <= static_cast<size_t>(Menu_PopupAlarm_Historys),
              "the disable delays' ids run into the history entries'");

}  // namespace alarmqt
