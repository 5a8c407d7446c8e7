// The operator: the user name and the names of the user's groups, from the system's user
// and group databases (what the Windows user and its groups are elsewhere).
#pragma once

#include <string>

namespace watchdesk {

struct Identity {
    std::string userName;    // system 8-bit text; empty when it cannot be had
    std::string groupNames;  // every group of the user, primary group first, joined by "/"
};

// The user this process runs as (its effective user).
Identity CurrentIdentity();

}  // namespace watchdesk
