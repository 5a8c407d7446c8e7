// The server's tag and area filter of a client connection (MatchesFilter).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/net/client_connection.h"

namespace {

heraldon::AlarmSource MakeSource(const std::string& prefix) {
    heraldon::AlarmSourceSettings settings;
    settings.name = "Plant";
    settings.tagPrefix = prefix;
    return heraldon::AlarmSource(settings, 1, "/nonexistent/");
}

struct FilterCase {
    const char* prefix;
    const char* tagFilter;
    const char* areaFilter;
    const char* tag;  // as the object keeps it, without the prefix
    int32_t area;
    bool matches;
};

void CheckFilterCases(const std::vector<FilterCase>& cases) {
    for (const FilterCase& c : cases) {
        heraldon::AlarmSource source = MakeSource(c.prefix);
        EXPECT_EQ(heraldon::MatchesFilter(source, c.tagFilter, c.areaFilter, c.tag, c.area), c.matches)
            << "prefix '" << c.prefix << "' tag filter '" << c.tagFilter << "' area filter '"
            << c.areaFilter << "' tag '" << c.tag << "' area " << c.area;
    }
}

TEST(ClientMatchesFilter, TagFilterIsAListOfTagBeginnings) {
    CheckFilterCases({
        {"", "", "", "ANYTHING", 7, true},
        {"", "PU", "", "PUMP1", 0, true},
        {"", "pu", "", "PUMP1", 0, true},  // any case
        {"", "PU", "", "VALVE1", 0, false},
        {"", "VA,PU", "", "PUMP1", 0, true},
        {"", "VA,PU", "", "TANK", 0, false},
        {"", "PUMP12", "", "PUMP1", 0, false},  // a token longer than the tag
        {"", "PUMP1", "", "PUMP1", 0, true},
        // An empty token ends the list: nothing after it counts.
        {"", ",PU", "", "PUMP1", 0, false},
        {"", "VA,,PU", "", "PUMP1", 0, false},
        {"", "PU,", "", "PUMP1", 0, true},
    });
}

// Clients write tokens with the prefix they see in front of every tag; objects keep their
// tags without it.
TEST(ClientMatchesFilter, TagTokensAreWrittenWithTheSourcesTagPrefix) {
    CheckFilterCases({
        {"P1.", "P1.PU", "", "PUMP1", 0, true},
        {"P1.", "p1.pu", "", "PUMP1", 0, true},
        {"P1.", "P1.VA", "", "PUMP1", 0, false},
        {"P1.", "P1.PUMP12", "", "PUMP1", 0, false},
        {"P1.", "P1.PUMP1", "", "PUMP1", 0, true},
        // As long as the prefix: every tag of the source.
        {"P1.", "P1.", "", "PUMP1", 0, true},
        {"P1.", "P1.", "", "X", 0, true},
        // Shorter than the prefix: matches when the prefix begins with it.
        {"P1.", "P1", "", "PUMP1", 0, true},
        {"P1.", "p", "", "PUMP1", 0, true},
        {"P1.", "P2", "", "PUMP1", 0, false},
        {"P1.", "VA,P1.PU", "", "PUMP1", 0, true},
    });
}

TEST(ClientMatchesFilter, AreaFilterIsAListOfAreasAndInclusiveRanges) {
    std::vector<FilterCase> cases;
    for (int32_t area : {9, 10, 11, 15, 20, 21, 34, 35, 36, 0, -10}) {
        bool in = (area >= 10 && area <= 20) || area == 35;
        cases.push_back({"", "", "10-20,35", "T", area, in});
    }
    cases.insert(cases.end(), {
        {"", "", "", "T", -123, true},
        {"", "", "35", "T", 35, true},
        {"", "", "35", "T", 350, false},
        // An empty token ends the list.
        {"", "", ",35", "T", 35, false},
        {"", "", "5,,35", "T", 35, false},
        {"", "", "5,,35", "T", 5, true},
        // Negative areas, alone and as range ends.
        {"", "", "-5", "T", -5, true},
        {"", "", "-5", "T", 5, false},
        {"", "", "-10--5", "T", -7, true},
        {"", "", "-10--5", "T", -4, false},
        {"", "", "-3-3", "T", 0, true},
        {"", "", "-3-3", "T", 4, false},
        {"", "", "abc", "T", 0, false},
    });
    CheckFilterCases(cases);
}

TEST(ClientMatchesFilter, BothFiltersMustMatch) {
    CheckFilterCases({
        {"", "PU", "1-5", "PUMP1", 3, true},
        {"", "PU", "1-5", "PUMP1", 6, false},
        {"", "VA", "1-5", "PUMP1", 3, false},
        {"P1.", "P1.PU", "3", "PUMP1", 3, true},
        {"P1.", "P1.PU", "3", "PUMP1", 4, false},
    });
}

}  // namespace
