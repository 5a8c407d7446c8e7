/*
 * Checks how Answer cuts text: at and over the limit, at an embedded zero byte and on empty text.
 * Also checks that each thread's answer lives in its own buffer, which that thread's next answer
 * reuses.
 */
#include "hostkit/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace hostkit {
namespace {

TEST(Answer, IsCutTo254CharactersAndAtAZeroByte) {
    EXPECT_EQ(std::string(Answer(std::string(300, 'x'))), std::string(254, 'x'));
    EXPECT_EQ(std::string(Answer(std::string(254, 'y'))), std::string(254, 'y'));
    EXPECT_EQ(std::string(Answer(std::string("ab\0cd", 5))), "ab");
    EXPECT_EQ(std::string(Answer("")), "");
}

TEST(Answer, BelongsToTheCallingThreadAndLastsUntilItsNextAnswer) {
    const char* mine = Answer("mine");
    std::thread([] { Answer("theirs"); }).join();
    EXPECT_STREQ(mine, "mine");
    EXPECT_EQ(Answer("next"), mine);  // the same buffer, now with the next answer
    EXPECT_STREQ(mine, "next");
}

}  // namespace
}  // namespace hostkit
