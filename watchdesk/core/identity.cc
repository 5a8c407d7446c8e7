/*
 * Finds the user this process runs as and the names of that user's groups in the system's user and
 * group databases, and gives both as the system's 8-bit text. Each reentrant lookup is retried
 * with a doubled buffer while it reports ERANGE.
 */
#include "watchdesk/core/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/text.h"

namespace watchdesk {

namespace {

// Gives "" when the group id has no entry or the lookup fails; the caller then leaves that group
// out.
std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    // The buffer doubles from 4096 bytes while under 1 MiB; past that the last result stands, and
    // found may stay null.
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? found->gr_name : "";
}

}  // namespace

Identity CurrentIdentity() {
    Identity identity;
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* user = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &user) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // A user without an entry keeps both names empty.
    if (user == nullptr) return identity;
    std::string name = user->pw_name;
    identity.userName = platform::text::Utf8ToAnsi(name);

    std::vector<gid_t> groups(32);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (getgrouplist(name.c_str(), user->pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<size_t>(count));
            break;
        }
        // Too small: count now says how many there are.
        if (count <= static_cast<int>(groups.size()) || count > 65536) return identity;
        groups.resize(static_cast<size_t>(count));
    }
    std::string names;
    for (gid_t gid : groups) {
        std::string group = GroupName(gid);
        // Skipping groups that have no name keeps "//" out of the joined list.
        if (group.empty()) continue;
        if (!names.empty()) names += '/';
        names += group;
    }
    identity.groupNames = platform::text::Utf8ToAnsi(names);
    return identity;
}

}  // namespace watchdesk
