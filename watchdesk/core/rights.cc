/*
 * Turns a "/"-separated group list into rights and filters. MapGroups collects area ranges, region
 * names and alarm sources for each group. DecideAccess trims those lists, lets non-empty settings
 * replace each one, ORs in the rights that the settings switch on, and joins areas and regions
 * into one filter.
 */
#include "watchdesk/core/rights.h"

#include "platform/text.h"

namespace watchdesk {

namespace {

// A group name and the area range and region name that it grants.
struct RegionGroup {
    std::string_view group, areas, region;
};

// The region names are Swedish text, written here in Windows-1252.
constexpr RegionGroup kRegionGroups[] = {
    {"STYRN", "1-39", "Region Nord"},
    {"STYRO", "40-99", "Region \xD6st"},     // Öst
    {"STYRM", "100-159", "Region Mitt"},
    {"STYRV", "160-199", "Region V\xE4st"},  // Väst
    {"STYRS", "200-255", "Region Syd"},
};

constexpr std::string_view kOstravik = "OSTRAVIK";
constexpr std::string_view kKlaxoraPrefix = "KLAXORA_";

// rest is the group name after the prefix. "SWE" replaces the whole list with "*", and later
// source groups still append after it. "OPERATOR" and "ADMIN" grant all four rights. Any other
// rest adds "<rest>_*" behind a comma, so the source list never ends in ",": "ARN" then "GOT"
// gives "ARN_*,SA_*,GOT_*".
void GrantOstravik(std::string_view rest, GroupGrants& grants) {
    if (rest == "SWE") {
        grants.alarmSources = "*";
    } else if (rest == "OPERATOR" || rest == "ADMIN") {
        grants.allowUserToAck = grants.allowUserToBlock = true;
        grants.allowUserToDisableAlarmSource = grants.allowUserToManage = true;
    } else {
        if (!grants.alarmSources.empty()) grants.alarmSources += ',';
        grants.alarmSources += std::string(rest) + "_*";
        if (rest == "ARN") grants.alarmSources += ",SA_*";
    }
}

void RemoveTrailingComma(std::string& list) {
    if (!list.empty() && list.back() == ',') list.pop_back();
}

}  // namespace

GroupGrants MapGroups(std::string_view groups, std::string_view customer) {
    GroupGrants grants;
    size_t pos = 0;
    // "<=" reads the field after the last "/" as well; pos then passes the end and the loop stops.
    while (pos <= groups.size()) {
        size_t end = groups.find('/', pos);
        if (end == std::string_view::npos) end = groups.size();
        std::string group = platform::text::UpperAnsi(groups.substr(pos, end - pos));
        pos = end + 1;
        // An empty field stops the walk: "STYRN//STYRS" grants STYRN only, and "" grants nothing.
        if (group.empty()) break;
        for (const RegionGroup& r : kRegionGroups) {
            if (group == r.group) {
                grants.areas += std::string(r.areas) + ",";
                grants.regions += std::string(r.region) + ",";
            }
        }
        if (group == "STYR1" || group == "STYR2" || group == "STYR3" || group == "STYR4") {
            grants.allowUserToAck = grants.allowUserToBlock = true;
        }
        if (customer == kOstravik && group.starts_with(kKlaxoraPrefix)) {
            GrantOstravik(std::string_view(group).substr(kKlaxoraPrefix.size()), grants);
        }
    }
    return grants;
}

Access DecideAccess(std::string_view userName, std::string_view groups, const Settings& settings) {
    GroupGrants grants = MapGroups(groups, settings.customer);
    if (settings.customer == kOstravik && grants.alarmSources.empty()) grants.alarmSources = "<none>";
    RemoveTrailingComma(grants.areas);
    RemoveTrailingComma(grants.regions);
    // The overrides come after trimming and are used as given. Each list is replaced on its own,
    // so AreaFilter "7" with STYRN gives "7/Region Nord".
    if (!settings.areaFilter.empty()) grants.areas = settings.areaFilter;
    if (!settings.treeFilter.empty()) grants.regions = settings.treeFilter;
    if (!settings.alarmSourceFilter.empty()) grants.alarmSources = settings.alarmSourceFilter;

    Access access;
    access.allowUserToAck = grants.allowUserToAck || settings.allowUserToAck;
    access.allowUserToBlock = grants.allowUserToBlock || settings.allowUserToBlock;
    access.allowUserToManage = grants.allowUserToManage || settings.allowUserToManage;
    access.allowUserToDisableAlarmSource = grants.allowUserToDisableAlarmSource;
    // Clearing areas after the overrides drops an area setting too: STYRN/STYRS with AreaFilter
    // "5-6" leaves "/Region Nord,Region Syd".
    if (platform::text::UpperAnsi(userName) == "DUCADMIN") {
        access.allowUserToAck = access.allowUserToBlock = true;
        grants.areas.clear();
    }
    // Areas "1-39,200-255" and regions "Region Nord,Region Syd" become "1-39,200-255/Region
    // Nord,Region Syd"; without regions only the areas remain, possibly "".
    access.areaFilter = grants.regions.empty() ? grants.areas : grants.areas + "/" + grants.regions;
    if (!grants.alarmSources.empty()) access.alarmSourceFilter = grants.alarmSources;
    return access;
}

}  // namespace watchdesk
