/*
 * Tests ResolveDataFolder. A configured DataPath, absolute or relative to the program folder, is
 * created and comes back ending in exactly one slash. An empty DataPath uses Norvane/Heraldon
 * under the machine folder. When that can not be made or written, the user folder's is used, and
 * the machine path is reported as the fallback.
 */
#include "server/core/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs.h"
#include "tests/support/temp_folder.h"

namespace {

using heraldon::ResolveDataFolder;
using testing_support::TempFolder;

TEST(DataFolder, ConfiguredPathEndsInExactlyOneSlashWithOrWithoutOne) {
    TempFolder temp;
    EXPECT_EQ(ResolveDataFolder(temp / "data", "/prog/", "", "").folder, temp / "data/");
    // The same folder with its slash already given: the trailing slash is dropped and one is added
    // back, never doubled.
    EXPECT_EQ(ResolveDataFolder(temp / "data/", "/prog/", "", "").folder, temp / "data/");
    EXPECT_TRUE(platform::fs::IsDirectory(temp / "data"));
}

TEST(DataFolder, RelativePathIsTakenFromTheProgramFolder) {
    TempFolder temp;
    // The program folder is joined as it is, with no separator added between it and the relative
    // path.
    EXPECT_EQ(ResolveDataFolder("data", temp.Path(), "", "").folder, temp / "data/");
    EXPECT_TRUE(platform::fs::IsDirectory(temp / "data"));
}

TEST(DataFolder, EmptyPathUsesTheMachineFolder) {
    TempFolder machine;
    // The user folder is never touched here, because the machine folder succeeds first.
    auto choice = ResolveDataFolder("", "/prog/", machine.Path(), "/nonexistent/");
    EXPECT_EQ(choice.folder, machine / "Norvane/Heraldon/");
    EXPECT_TRUE(choice.fallback.empty());
    EXPECT_TRUE(platform::fs::IsDirectory(machine / "Norvane/Heraldon"));
}

TEST(DataFolder, UnwritableMachineFolderFallsBackToTheUsersNeverToRoot) {
    TempFolder temp;
    // A folder can not be created under a plain file, so making the machine's Norvane folder fails
    // and MakeHeraldonFolder returns empty.
    testing_support::WriteFile(temp / "file", "");  // a folder below a file can not be made
    std::string machine = temp / "file/";
    auto choice = ResolveDataFolder("", "/prog/", machine, temp / "home/.local/share/");
    EXPECT_EQ(choice.folder, temp / "home/.local/share/Norvane/Heraldon/");
    EXPECT_EQ(choice.fallback, machine + "Norvane/Heraldon/");

    // An empty user folder makes MakeHeraldonFolder return empty at once, so no folder is chosen.
    auto nothing = ResolveDataFolder("", "/prog/", machine, "");
    EXPECT_EQ(nothing.folder, "");
}

// The machine's "Norvane/Heraldon" is there (an installed package made it) but can not be
// used. A folder without write permission stops every user but root; a file where the
// folder is expected stops root too, so the fallback is proven where CI runs, as root.
TEST(DataFolder, AMachineFolderThatExistsButIsNotWritableFallsBackToTheUsers) {
    struct Case {
        const char* what;
        bool bindsRoot;
        void (*obstruct)(const std::string& heraldon);
    };
    const Case cases[] = {
        {"a folder without write permission", false,
         [](const std::string& heraldon) {
             ASSERT_TRUE(std::filesystem::create_directories(heraldon));
             std::filesystem::permissions(heraldon, std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
         }},
        {"a file where the folder is expected", true,
         [](const std::string& heraldon) {
             ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(heraldon).parent_path()));
             testing_support::WriteFile(heraldon, "");
         }},
    };
    for (const Case& c : cases) {
        // Skipped as root, because access() reports root as able to write in a
        // read-and-execute-only folder.
        if (!c.bindsRoot && ::geteuid() == 0) continue;  // root may write in any folder
        TempFolder temp;
        std::string machine = temp / "var/lib/";
        // Blocks exactly the folder MakeHeraldonFolder would use, so either EnsureFolder or the
        // write check fails on it.
        c.obstruct(machine + "Norvane/Heraldon");
        auto choice = ResolveDataFolder("", "/prog/", machine, temp / "home/.local/share/");
        // Write permission is restored before the checks, so the temporary folder can be removed
        // afterwards.
        std::filesystem::permissions(machine + "Norvane/Heraldon", std::filesystem::perms::owner_all);
        EXPECT_EQ(choice.folder, temp / "home/.local/share/Norvane/Heraldon/") << c.what;
        EXPECT_EQ(choice.fallback, machine + "Norvane/Heraldon/") << c.what;
    }
}

}  // namespace
