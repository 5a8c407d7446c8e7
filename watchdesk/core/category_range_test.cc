#include "watchdesk/core/category_range.h"

#include <gtest/gtest.h>

namespace watchdesk {
namespace {

TEST(CategoryRangeTest, MatchesByTheFirstRangeOfTheText) {
    struct Case {
        const char* range;
        int category;
        bool matches;
    };
    const Case cases[] = {
        {"*", 0, true},
        {"*", 256, true},
        {" * ,3", 77, true},
        {"5", 5, true},
        {"5", 6, false},
        {"5-7", 4, false},
        {"5-7", 5, true},
        {"5-7", 7, true},
        {"5-7", 8, false},
        {"5-7,9", 6, true},
        {"5-7,9", 9, false},   // only the text before the first "," counts
        {"", 0, true},         // an empty range is category 0
        {"", 1, false},
        {"abc", 0, true},      // no number reads as 0
        {"3-0", 3, true},      // an upper end of 0 is no upper end
        {"3-0", 4, false},
        {"7-5", 6, false},     // upside down matches nothing
        {" 10 - 12 ", 11, true},
        {"10x-12", 11, true},  // numbers by their leading digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InCategoryRange(c.range, c.category), c.matches)
            << '"' << c.range << "\" with " << c.category;
    }
}

}  // namespace
}  // namespace watchdesk
