/*
 * Checks WildcardMatch against a table of texts and patterns and against the cut after the 31st
 * token. It also checks what HostFilters' setters store and which sources IncludesSource lets
 * through.
 */
#include "client/core/wildcard.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/host_filters.h"

namespace alarmcore {
namespace {

TEST(WildcardMatch, Table) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"", "*", true},
        {"", "A", false},
        {"", "", false},
        {"ABC", "ABC", true},
        {"ABCD", "ABC", false},
        {"ABCD", "ABC*", true},
        {"XABYAB", "*AB", false},  // no backtracking to the later AB
        {"XAB", "*AB", true},
        {"ABC", "A?C", true},
        {"ABCD", "A?C", false},
        {"ABCD", "A?C*", true},
        {"AC", "A?C", false},
        {"O0902-X-GT81-1", "O0902*GT81*", true},
        {"X-O0902-GT81", "O0902*GT81*", false},
        {"ABXCD", "AB**CD", true},
        {"ABCDE", "A??DE", true},
        {"ABC", "A*", true},
        {"A", "A*", true},
        {"ABC", "*", true},
    };
    for (const auto& c : cases) {
        // The message names the failing text and pattern.
        EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
}

TEST(WildcardMatch, TokensAfterTheThirtyFirstAreIgnored) {
    // 15 x "A?" and "A" are 31 tokens; the final "?" is a 32nd and is never read.
    std::string pattern, text;
    for (int i = 0; i < 15; ++i) {
        pattern += "A?";
        text += "AB";
    }
    pattern += "A?";
    text += "A";
    // The text is "AB" fifteen times, then "A": the fifteen literal and skip pairs take thirty
    // characters, and the 31st token, "A", takes the last.
    EXPECT_TRUE(WildcardMatch(text, pattern));
    // The extra "X" stays in the rest, since the "?" that could take it was never made a token.
    EXPECT_FALSE(WildcardMatch(text + "X", pattern));
}

TEST(HostFilters, PropertiesAndTheSourceTest) {
    HostFilters f;
    // The tag filter is expected without its trailing comma, and the area text is split at "/"
    // into the area list and the trimmed tree root.
    f.SetTagFilter("K1,K2,");
    f.SetAreaFilter("1-39,40-99,/ Region Nord ");
    EXPECT_EQ(f.tagFilter, "K1,K2");
    EXPECT_EQ(f.areaFilter, "1-39,40-99");
    EXPECT_EQ(f.treeRootFilter, "Region Nord");
    EXPECT_EQ(f.StatusText(), "TagFilter: K1,K2 AreaFilter: 1-39,40-99 (Region Nord)");
    // An area text without a "/" is expected to clear the tree root.
    f.SetAreaFilter("5");
    EXPECT_EQ(f.treeRootFilter, "");

    // The spaces round the source pattern are expected to be dropped and case ignored; "Xsrc"
    // fails because, as in WildcardMatch, the leading literal must start the text.
    f.SetAlarmSourceFilter("  SRC*  ");
    EXPECT_TRUE(f.IncludesSource("src1"));
    EXPECT_TRUE(f.IncludesSource("Src2"));
    EXPECT_FALSE(f.IncludesSource("Xsrc"));
    f.SetAlarmSourceFilter("*AB");
    EXPECT_FALSE(f.IncludesSource("XABYAB"));
    f.SetAlarmSourceFilter("A?C");
    EXPECT_FALSE(f.IncludesSource("ABCD"));
    f.SetAlarmSourceFilter("X,,Y");
    EXPECT_FALSE(f.IncludesSource("Y"));
    f.SetAlarmSourceFilter("");
    EXPECT_TRUE(f.IncludesSource("anything"));
}

}  // namespace
}  // namespace alarmcore
