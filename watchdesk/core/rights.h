// The operator's rights and filters from the user name, the groups and the settings.
//
// Groups "STYRN", "STYRO", "STYRM", "STYRV", "STYRS" give an area range and a region each;
// "STYR1" to "STYR4" grant acknowledging and blocking. For the customer "OSTRAVIK", groups
// "KLAXORA_<rest>" decide the alarm sources and rights. The user "DUCADMIN" sees every area.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "watchdesk/core/settings.h"

namespace watchdesk {

struct Access {
    std::string areaFilter;                        // always set on the control
    std::optional<std::string> alarmSourceFilter;  // set only when not empty
    bool allowUserToAck = false, allowUserToBlock = false;
    bool allowUserToManage = false, allowUserToDisableAlarmSource = false;
    bool operator==(const Access&) const = default;
};

// What the groups alone give: lists with a "," after every item, as collected.
struct GroupGrants {
    std::string areas, regions, alarmSources;
    bool allowUserToAck = false, allowUserToBlock = false;
    bool allowUserToManage = false, allowUserToDisableAlarmSource = false;
};

// groups: upper-case names separated by "/" (an empty field ends the list); customer
// upper-cased.
GroupGrants MapGroups(std::string_view groups, std::string_view customer);

// Groups and customer as above; settings give the overrides and the rights switched on.
Access DecideAccess(std::string_view userName, std::string_view groups, const Settings& settings);

}  // namespace watchdesk
