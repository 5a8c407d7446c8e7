/*
 * Checks LoadAlarmSources against temporary data, config and log folders: which section names
 * become sources and in what order, which are refused and with what log line, the limit on the
 * number of sources, and how a reset moves old folders aside. Each test writes INI text to a file
 * and loads it into a vector that already holds a System source at index 0. It then reads back the
 * names, the folders on disk and the log lines.
 */
#include "server/store/alarm_sources_ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "server/base/log.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace heraldon {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

constexpr char kSystemName[] = "System";

class LoadAlarmSourcesTest : public ::testing::Test {
protected:
    // The System source's folder is never created, so the data folder starts empty, and a section
    // named SYSTEM in any case is a duplicate of it.
    void SetUp() override {
        TheLog().Configure(logs_.Path(), 90, false);
        AlarmSourceSettings system;
        system.name = kSystemName;
        sources_.push_back(std::make_unique<AlarmSource>(system, 0, data_ / "System/"));
    }
    // Points the log away from logs_ again.
    void TearDown() override { TheLog().Configure("", 0, false); }

    // iniText is what a person writes: UTF-8.
    void Load(const std::string& iniText, bool resetFolders = false) {
        std::string ini = config_ / "AlarmSources.ini";
        testing_support::WriteFile(ini, iniText);
        LoadAlarmSources(ini, data_.Path(), resetFolders, localNow_, sources_);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& source : sources_) names.push_back(source->name);
        return names;
    }

    // Every message logged so far, without its time stamp, in UTF-8. Reads every day's
    // file, in case the test ran across midnight.
    std::vector<std::string> Logged() const {
        std::vector<std::string> messages;
        std::string text = testing_support::LogFolderText(logs_.Path());
        // Lines end in \r\n, so the next starts two bytes after the break; a last line without one
        // ends at the text's end, and at then passes the size and stops the loop.
        for (size_t at = 0, end; at < text.size(); at = end + 2) {
            end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            messages.push_back(text.substr(at + 9, end - at - 9));  // "hh:mm:ss "
        }
        return messages;
    }

    size_t TimesLogged(const std::string& message) const {
        std::vector<std::string> messages = Logged();
        // An exact count, so a message logged twice fails an expectation of 1u.
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }

    // Plain names in the data folder, sorted.
    std::vector<std::string> DataFolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_.Path())) {
            names.push_back(entry.path().filename());
        }
        // directory_iterator gives no order, hence the sort.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every source must sit at the index of its place and own the handle range of that index in
    // the top byte, e.g. index 2 gives 0x02000000.
    void ExpectPlacedInOrder() const {
        for (size_t i = 0; i < sources_.size(); ++i) {
            EXPECT_EQ(sources_[i]->index, static_cast<int>(i)) << sources_[i]->name;
            EXPECT_EQ(sources_[i]->handleBase, static_cast<uint32_t>(i) << 24) << sources_[i]->name;
        }
    }

    TempFolder data_;
    TempFolder config_;
    TempFolder logs_;
    std::tm localNow_ = {};
    std::vector<std::unique_ptr<AlarmSource>> sources_;
};

TEST_F(LoadAlarmSourcesTest, AddsEverySectionWithThePrefixInFileOrder) {
    // Only North, south and the Pumpstation section pass: the prefix is matched without case,
    // AlarmSources and AlarmSourceWest differ from it at its last character, XAlarmSource_East
    // does not start with it, and AlarmSource is shorter than it.
    Load("; the sources of the plant\n"
         "[General]\n"
         "DataFolder=/elsewhere\n"
         "[AlarmSource_North]\n"
         "Description=North plant\n"
         "TagPrefix=N_\n"
         "CategoryWhenConnectionFailed=12\n"
         "AreaWhenConnectionFailed=3\n"
         "KeepAliveInterval=30\n"
         "[AlarmSources]\n"
         "[alarmsource_south]\n"
         "[AlarmSourceWest]\n"
         "[ALARMSOURCE_Pumpstation \xC3\x85]\n"  // Å in UTF-8
         "[XAlarmSource_East]\n"
         "[AlarmSource]\n"
         "Description=not a source\n");

    // The name is expected with the letter as a single byte, while the folder and the log line
    // keep the UTF-8 pair.
    ASSERT_EQ(Names(), (std::vector<std::string>{kSystemName, "North", "south",
                                                 "Pumpstation \xC5"}));
    ExpectPlacedInOrder();

    const AlarmSource& north = *sources_[1];
    EXPECT_EQ(north.description, "North plant");
    EXPECT_EQ(north.tagPrefix, "N_");
    EXPECT_EQ(north.failedCategory, 12);
    EXPECT_EQ(north.failedArea, 3);
    EXPECT_EQ(north.keepAliveInterval, 30);
    const AlarmSource& south = *sources_[2];
    // Keys missing from a section fall back to empty text and zero.
    EXPECT_EQ(south.description, "");
    EXPECT_EQ(south.tagPrefix, "");
    EXPECT_EQ(south.failedCategory, 0);
    EXPECT_EQ(south.failedArea, 0);
    EXPECT_EQ(south.keepAliveInterval, 0);

    // Folder names are UTF-8 like every other path on disk.
    const std::vector<std::string> folders = {"North", "south", "Pumpstation \xC3\x85"};
    for (size_t i = 0; i < folders.size(); ++i) {
        const AlarmSource& source = *sources_[i + 1];
        EXPECT_EQ(source.folder, data_ / (folders[i] + "/"));
        EXPECT_TRUE(fs::is_directory(source.HistoricFolder())) << source.folder;
        EXPECT_TRUE(fs::is_directory(source.CommentFolder())) << source.folder;
    }
    // Only the three added sources have folders; System's was never made.
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"North", "Pumpstation \xC3\x85",
                                                             "south"}));
    EXPECT_EQ(TimesLogged("Alarm Source 'Pumpstation \xC3\x85' was added"), 1u);
}

struct Refusal {
    const char* what;
    const char* section;  // UTF-8, as in the file
    std::string message;  // UTF-8, as in the log
};

class RefusedSectionTest : public LoadAlarmSourcesTest,
                           public ::testing::WithParamInterface<Refusal> {};

// The refused section sits between two good ones, so After reaching index 2 shows that the refusal
// took no index.
TEST_P(RefusedSectionTest, IsLoggedAndTakesNoPlace) {
    const Refusal& r = GetParam();
    Load("[AlarmSource_Pump \xC3\x85]\n"
         "[" + std::string(r.section) + "]\n"
         "Description=refused\n"
         "[AlarmSource_After]\n");

    EXPECT_EQ(Names(), (std::vector<std::string>{kSystemName, "Pump \xC5", "After"}));
    ExpectPlacedInOrder();
    EXPECT_EQ(TimesLogged(r.message), 1u);
    // Nothing was made for the refused section, inside the data folder or below it.
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"After", "Pump \xC3\x85"}));
}

// Both builders give the loader's two refusal messages word for word.
std::string Duplicate(const std::string& name) {
    return "Alarm Source '" + name + "' is already defined";
}
std::string Invalid(const std::string& name) {
    return "Alarm Source '" + name + "' has an invalid name (directory could not be created)";
}

// The first three cases differ from the earlier Pump section only in case: in the ASCII letters,
// in the non-ASCII letter, or in the prefix as well. The last five are names that cannot be a
// single folder.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedSectionTest,
    ::testing::Values(
        Refusal{"ascii_case", "AlarmSource_PUMP \xC3\x85", Duplicate("PUMP \xC3\x85")},
        Refusal{"a_ring_case", "AlarmSource_Pump \xC3\xA5", Duplicate("Pump \xC3\xA5")},
        Refusal{"prefix_case", "alarmsource_pump \xC3\xA5", Duplicate("pump \xC3\xA5")},
        Refusal{"system_name", "AlarmSource_SYSTEM", Duplicate("SYSTEM")},
        Refusal{"dot", "AlarmSource_.", Invalid(".")},
        Refusal{"dot_dot", "AlarmSource_..", Invalid("..")},
        Refusal{"slash", "AlarmSource_a/b", Invalid("a/b")},
        Refusal{"backslash", "AlarmSource_a\\b", Invalid("a\\b")},
        Refusal{"empty", "AlarmSource_", Invalid("")}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

TEST_F(LoadAlarmSourcesTest, StopsAtTheLastHandleIndex) {
    std::string ini;
    // 127 sections plus System fill 128 places, the last of them at index 127.
    for (int i = 1; i <= 127; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "[AlarmSource_S%03d]\n", i);
        ini += section;
        // Refused sections take no place, so they must not bring the limit nearer.
        if (i == 10) ini += "[AlarmSource_s010]\n[AlarmSource_..]\n";
    }
    // Extra1 meets the full vector and ends the loop, so General is skipped and Extra2 is never
    // read or logged.
    ini += "[AlarmSource_Extra1]\n[General]\n[AlarmSource_Extra2]\n";
    Load(ini);

    ASSERT_EQ(sources_.size(), 128u);
    EXPECT_EQ(sources_.back()->name, "S127");
    // 127 shifted left by 24 bits.
    EXPECT_EQ(sources_.back()->handleBase, 0x7F000000u);
    ExpectPlacedInOrder();
    EXPECT_EQ(TimesLogged("More than 127 Alarm Sources, will ignore section 'AlarmSource_Extra1'!"),
              1u);
    for (const std::string& message : Logged()) {
        EXPECT_EQ(message.find("Extra2"), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(data_ / "Extra1"));
    EXPECT_FALSE(fs::exists(data_ / "Extra2"));
}

TEST_F(LoadAlarmSourcesTest, ResetMovesOnlyUsableFoldersAside) {
    // North holds an old file that the reset must move aside, not delete.
    fs::create_directories(data_ / "North");
    testing_support::WriteFile(data_ / "North/AlarmObjects.dat", "old");
    // What "a/b" would name if the name were taken as a path.
    fs::create_directories(data_ / "a/b");
    // tm_mon counts from zero, so the 2 set here appears as 03 in the suffix of the moved folder.
    localNow_.tm_year = 2024 - 1900;
    localNow_.tm_mon = 2;
    localNow_.tm_mday = 5;
    localNow_.tm_hour = 6;
    localNow_.tm_min = 7;
    localNow_.tm_sec = 8;

    // Loaded with resetFolders set.
    Load("[AlarmSource_North]\n[AlarmSource_a/b]\n[AlarmSource_Fresh]\n", true);

    ASSERT_EQ(Names(), (std::vector<std::string>{kSystemName, "North", "Fresh"}));
    EXPECT_EQ(testing_support::ReadFile(data_ / "North_20240305_060708/AlarmObjects.dat"), "old");
    EXPECT_FALSE(fs::exists(data_ / "North/AlarmObjects.dat"));
    EXPECT_TRUE(fs::is_directory(data_ / "North/Historic"));
    // The a/b folder is unchanged because an unusable name is refused before any move.
    EXPECT_TRUE(fs::is_directory(data_ / "a/b"));
    EXPECT_EQ(DataFolderEntries(), (std::vector<std::string>{"Fresh", "North",
                                                             "North_20240305_060708", "a"}));
    EXPECT_EQ(TimesLogged("Renamed folder " + data_ / "North to " + data_ /
                          "North_20240305_060708"),
              1u);
    // Fresh has no folder to move, so its rename fails and is logged, yet its folder is still
    // created and the source added.
    EXPECT_EQ(TimesLogged("Failed to rename folder " + data_ / "Fresh to " + data_ /
                          "Fresh_20240305_060708"),
              1u);
}

}  // namespace
}  // namespace heraldon
