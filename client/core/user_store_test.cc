/*
 * Tests the store with every path pointed into one temporary folder. SetUp sets the config home,
 * the machine file and AppData there, and TearDown unsets them so no variable leaks into the next
 * test. The tests cover round trips and deletes of per-user settings, machine values with their
 * defaults, and where the data folder is created.
 */
#include "client/core/user_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_folder.h"

namespace alarmcore::store {
namespace {

// Every path of the store points into one temporary folder.
class UserStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The overwrite flag 1 replaces any value inherited from the caller's environment.
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        setenv("KLAXORA_MACHINE_INI", (folder_ / "machine.ini").c_str(), 1);
        setenv("AppData", (folder_ / "appdata").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("KLAXORA_MACHINE_INI");
        unsetenv("AppData");
    }
    testing_support::TempFolder folder_;
};

TEST_F(UserStoreTest, PerUserSettingsRoundTripInTheirOwnFile) {
    EXPECT_EQ(GetSetting(kListViewApplication, "Parameters", "Theme", "6"), "6");
    ASSERT_TRUE(SaveSetting(kListViewApplication, "Parameters", "Theme", "3"));
    // The section and key are written in a different case than when saved, yet they still find the
    // value.
    EXPECT_EQ(GetSetting(kListViewApplication, "parameters", "theme", "6"), "3");
    EXPECT_EQ(UserStorePath(kListViewApplication), folder_ / "config/Norvane/AlarmListView.ini");
    EXPECT_TRUE(std::filesystem::exists(folder_ / "config/Norvane/AlarmListView.ini"));
    // Another application has its own file.
    EXPECT_EQ(GetSetting(kClientApplication, "Parameters", "Theme", "x"), "x");

    ASSERT_TRUE(SaveSetting(kListViewApplication, "Filter", "Field", "6"));
    // Deleting the section removes its keys as well, so the next read returns the default "0".
    ASSERT_TRUE(DeleteSection(kListViewApplication, "Filter"));
    EXPECT_EQ(GetSetting(kListViewApplication, "Filter", "Field", "0"), "0");
    ASSERT_TRUE(DeleteSetting(kListViewApplication, "Parameters", "Theme"));
    EXPECT_EQ(GetSetting(kListViewApplication, "Parameters", "Theme", "6"), "6");
}

TEST_F(UserStoreTest, MachineValuesAndTheirDefaults) {
    EXPECT_EQ(MachineValue("ServerAddress", "127.0.0.1"), "127.0.0.1");
    testing_support::WriteFile(folder_ / "machine.ini",
                               "[Version 3]\nServerAddress=10.0.0.1, 10.0.0.2\nServerPort=49877\n"
                               "Long=" + std::string(2000, 'x') + "\n");
    // The comma list comes back as one string; MachineValue does not split it.
    EXPECT_EQ(MachineValue("ServerAddress", "127.0.0.1"), "10.0.0.1, 10.0.0.2");
    EXPECT_EQ(MachineValue("ServerPort", "0"), "49877");
    // "Long" holds 2000 bytes, which is over the 1024-byte limit, so the default "d" is returned.
    EXPECT_EQ(MachineValue("Long", "d"), "d");
}

TEST_F(UserStoreTest, DataFolderIsCreatedUnderAppData) {
    EXPECT_EQ(DataFolder(), folder_ / "appdata/Norvane/Klaxora/");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "appdata/Norvane/Klaxora"));
    // With AppData gone, DataFolder falls back to the user data folder, which here follows
    // XDG_DATA_HOME.
    unsetenv("AppData");
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    EXPECT_EQ(DataFolder(), folder_ / "data/Norvane/Klaxora/");
    // This is unset here because TearDown clears only the three variables that SetUp sets.
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace alarmcore::store
