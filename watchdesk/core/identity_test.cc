#include "watchdesk/core/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace watchdesk {
namespace {

// The user and the primary group this test runs as; both are in any system's databases.
TEST(IdentityTest, NamesTheUserAndListsThePrimaryGroupFirst) {
    Identity identity = CurrentIdentity();
    passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(identity.userName, user->pw_name);
    group* primary = getgrgid(user->pw_gid);
    ASSERT_NE(primary, nullptr);
    std::string first = identity.groupNames.substr(0, identity.groupNames.find('/'));
    EXPECT_EQ(first, primary->gr_name);
    EXPECT_EQ(identity.groupNames.find("//"), std::string::npos);
}

}  // namespace
}  // namespace watchdesk
