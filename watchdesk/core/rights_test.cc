/*
 * Checks DecideAccess from a table of cases, each with a customer, a user, a group list and
 * settings overrides. Each result is compared as a whole Access with its defaulted operator==, so
 * every case checks both filters and all four rights at once.
 */
#include "watchdesk/core/rights.h"

#include <gtest/gtest.h>

namespace watchdesk {
namespace {

struct Case {
    const char* name;
    const char* customer;
    const char* user;
    const char* groups;
    // The customer is left out here; the loop copies it in before each call.
    Settings overrides;  // filters and rights switched on by the settings
    Access expected;
};

// Sets only the three filter overrides and the acknowledge right, and "" means no override.
Settings With(const char* area, const char* tree, const char* sources, bool ack = false) {
    Settings s;
    s.areaFilter = area;
    s.treeFilter = tree;
    s.alarmSourceFilter = sources;
    s.allowUserToAck = ack;
    return s;
}

// The parameters follow Access's member order, so the braced return fills areaFilter,
// alarmSourceFilter, then ack, block, manage and disable in turn.
Access Expect(std::string area, std::optional<std::string> sources, bool ack = false,
              bool block = false, bool manage = false, bool disableSource = false) {
    return {area, sources, ack, block, manage, disableSource};
}

TEST(RightsTest, GroupsSettingsAndUserDecideFiltersAndRights) {
    const Case cases[] = {
        {"no groups", "", "anna", "", {}, Expect("", std::nullopt)},
        {"two regions", "", "anna", "STYRN/STYRS", {},
         Expect("1-39,200-255/Region Nord,Region Syd", std::nullopt)},
        {"group names in any case", "", "anna", "styro/StyrV", {},
         Expect("40-99,160-199/Region \xD6st,Region V\xE4st", std::nullopt)},
        {"an empty field ends the list", "", "anna", "STYRN//STYRS", {},
         Expect("1-39/Region Nord", std::nullopt)},
        {"STYR1 to STYR4 acknowledge and block", "", "anna", "USERS/STYR3", {},
         Expect("", std::nullopt, true, true)},
        {"settings replace what groups give", "", "anna", "STYRN/STYRM",
         With("7-9", "Region Egen", "SRC*"), Expect("7-9/Region Egen", "SRC*")},
        {"an area setting keeps the regions of the groups", "", "anna", "STYRN",
         With("7", "", ""), Expect("7/Region Nord", std::nullopt)},
        {"a right switched on by the settings", "", "anna", "", With("", "", "", true),
         Expect("", std::nullopt, true)},
        {"DUCADMIN sees every area, even when the settings give some", "", "ducadmin",
         "STYRN/STYRS", With("5-6", "", ""),
         Expect("/Region Nord,Region Syd", std::nullopt, true, true)},
        {"KLAXORA_ groups mean nothing to other customers", "", "anna", "KLAXORA_ARN", {},
         Expect("", std::nullopt)},
        {"OSTRAVIK sources by group", "OSTRAVIK", "anna", "KLAXORA_ARN/KLAXORA_GOT", {},
         Expect("", "ARN_*,SA_*,GOT_*")},
        {"OSTRAVIK without source groups sees none", "OSTRAVIK", "anna", "USERS/STYRN", {},
         Expect("1-39/Region Nord", "<none>")},
        {"OSTRAVIK SWE sees every source", "OSTRAVIK", "anna", "KLAXORA_GOT/KLAXORA_SWE", {},
         Expect("", "*")},
        {"OSTRAVIK operators get every right", "OSTRAVIK", "anna", "klaxora_operator", {},
         Expect("", "<none>", true, true, true, true)},
        {"OSTRAVIK admins too", "OSTRAVIK", "anna", "KLAXORA_ADMIN/KLAXORA_GOT", {},
         Expect("", "GOT_*", true, true, true, true)},
        {"OSTRAVIK with a source setting", "OSTRAVIK", "anna", "", With("", "", "X*"),
         Expect("", "X*")},
    };
    // Each case is taken by value, so setting its customer changes a copy and leaves the const
    // table as it is.
    for (Case c : cases) {
        c.overrides.customer = c.customer;
        // The case's name goes into any failure message, so a failing row can be found in the
        // table.
        EXPECT_EQ(DecideAccess(c.user, c.groups, c.overrides), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace watchdesk
