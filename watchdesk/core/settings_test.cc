/*
 * Tests ReadSettings, ReadMacrolItems, RelayDevicePath and SettingsPath against INI text written
 * into a temporary folder. The fixture writes each text to one path and reads it with the given
 * arguments, so every test states the file and the command line together. ExpectDefaults is shared
 * by the missing-file test and the shipped-file test, so both must give the same defaults.
 */
#include "watchdesk/core/settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace watchdesk {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFile;

class SettingsTest : public ::testing::Test {
protected:
    // Each call overwrites the same file, so several Read calls in one test each see only their
    // own text.
    Settings Read(const std::string& ini, std::vector<std::string> arguments = {}) {
        WriteFile(path_, ini);
        return ReadSettings(path_, CommandLine(std::move(arguments)));
    }
    TempFolder folder_;
    // Declared after folder_ because members are set up in order of declaration and the path needs
    // the folder.
    std::string path_ = folder_ / "Watchdesk.ini";
};

// Checks every Settings default one by one; a new setting with a default needs a line here to be
// covered by both tests that use this.
void ExpectDefaults(const Settings& s) {
    EXPECT_EQ(s.customer, "");
    EXPECT_FALSE(s.viewUserName || s.viewGroupNames || s.allowUserToAck || s.allowUserToBlock ||
                 s.allowUserToManage || s.startMinimized || s.startMaximized || s.preventClosing ||
                 s.preventSizing || s.showMacrolResult);
    EXPECT_EQ(s.allowUserToGoToPage, std::nullopt);
    EXPECT_EQ(s.relayCategory, "");
    EXPECT_EQ(s.relayComPort, 0);
    EXPECT_EQ(s.relayDelayMs, 2000);
    EXPECT_EQ(s.place, (WindowPlace{-1, -1, -1, -1}));
    EXPECT_EQ(s.sortKey, std::nullopt);
    EXPECT_EQ(s.sortOrder, std::nullopt);
    EXPECT_EQ(s.sorted, std::nullopt);
    EXPECT_EQ(s.sortResetTime, std::nullopt);
    EXPECT_EQ(s.primaryIniFile, "");
    EXPECT_EQ(s.serverAddress, "");
    // The default comes from protocol::kDefaultClientPort; this pins its number.
    EXPECT_EQ(s.serverPort, 49877);  // the client port the shipped Heraldon.ini opens
    EXPECT_TRUE(s.sounds.empty());
    EXPECT_EQ(s.macrolMenuCaption, "Macrol");
    EXPECT_TRUE(s.macrolItems.empty());
    // Port 0 and no RelayDevice give no relay device.
    EXPECT_EQ(RelayDevicePath(s), "");
}

TEST_F(SettingsTest, AMissingFileGivesEveryDefault) {
    // A file that does not exist must still give every key its default, the sections and the
    // Macrol items included.
    ExpectDefaults(ReadSettings(folder_ / "none.ini", CommandLine()));
}

// The commented file that is shipped beside the program says what the defaults are.
TEST(ShippedSettingsTest, ShowsEveryDefault) {
    // Reads the configuration file from the source tree through a path that the build defines, so
    // this fails when the shipped file sets any value other than a default.
    ExpectDefaults(ReadSettings(KLAXORA_SOURCE_DIR "/config/Watchdesk.ini", CommandLine()));
}

TEST_F(SettingsTest, ReadsEveryKeyOfTheFile) {
    // Every key gets a value other than its default, so a key that is not read, or is read into
    // the wrong field, shows up.
    Settings s = Read(
        "[General]\n"
        "Customer=Ostravik\nViewUserName=1\nViewGroupNames=-1\n"
        "AreaFilter=1-5\nTreeFilter=Region Nord\nAlarmSourceFilter=SRC*\n"
        "AllowUserToAck=1\nAllowUserToBlock=0\nAllowUserToManage=-1\nAllowUserToGoToPage=0\n"
        "RelayCategory=5-7\nRelayCOMPort=3\nRelayDelay=0\nRestoreCategory=9\n"
        "StartMinimized=1\nStartMaximized=1\nPreventClosing=1\nPreventSizing=1\nShowMacrolResult=1\n"
        "WindowTop=10\nWindowLeft=20\nWindowHeight=300\nWindowWidth=400\n"
        "SortKey=Time,Tag\nSortOrder=1,0\nSorted=-1\nSortResetTime=60000\n"
        "PrimaryIniFile=Plant.ini\nServerAddress=10.0.0.1,10.0.0.2\nServerPort=2080\n");
    EXPECT_EQ(s.customer, "OSTRAVIK");
    // ViewGroupNames=-1 shows that any non-zero number switches a flag on.
    EXPECT_TRUE(s.viewUserName && s.viewGroupNames);
    EXPECT_EQ(s.areaFilter, "1-5");
    EXPECT_EQ(s.treeFilter, "Region Nord");
    EXPECT_EQ(s.alarmSourceFilter, "SRC*");
    EXPECT_TRUE(s.allowUserToAck);
    EXPECT_FALSE(s.allowUserToBlock);
    EXPECT_TRUE(s.allowUserToManage);
    EXPECT_EQ(s.allowUserToGoToPage, false);  // present: passed on even as false
    EXPECT_EQ(s.relayCategory, "5-7");
    EXPECT_EQ(s.relayComPort, 3);
    // COM port 3 maps to ttyS2, one lower.
    EXPECT_EQ(RelayDevicePath(s), "/dev/ttyS2");
    // RelayDelay=0 is kept as given, not replaced by the 2000 default.
    EXPECT_EQ(s.relayDelayMs, 0);
    EXPECT_EQ(s.restoreCategory, "9");
    EXPECT_TRUE(s.startMinimized && s.startMaximized && s.preventClosing && s.preventSizing &&
                s.showMacrolResult);
    EXPECT_EQ(s.place, (WindowPlace{10, 20, 300, 400}));
    EXPECT_EQ(s.sortKey, "Time,Tag");
    EXPECT_EQ(s.sortOrder, "1,0");
    EXPECT_EQ(s.sorted, true);
    EXPECT_EQ(s.sortResetTime, 60000);
    EXPECT_EQ(s.primaryIniFile, "Plant.ini");
    EXPECT_EQ(s.serverAddress, "10.0.0.1,10.0.0.2");
    EXPECT_EQ(s.serverPort, 2080);
}

TEST_F(SettingsTest, AKeyWithAnEmptyValueExists) {
    // The keys exist with empty values: SortKey becomes "" and Sorted is set to false, not left
    // unset.
    Settings s = Read("[General]\nSortKey=\nSorted=\n");
    EXPECT_EQ(s.sortKey, "");
    EXPECT_EQ(s.sorted, false);
}

TEST_F(SettingsTest, TheCommandLineWinsWhereItHasAnOption) {
    const std::string ini =
        "[General]\nAreaFilter=1-5\nServerPort=2080\nServerAddress=10.0.0.1\nWindowTop=10\n"
        "RestoreCategory=9\nStartMinimized=0\n";
    // Every option here is a separate argument; a bare "/StartMinimized" switches on a flag that
    // the file sets to 0.
    Settings s = Read(ini, {"/AreaFilter:40-99", "/ServerPort:3000", "/WindowTop:77",
                            "/RestoreCategory:1-3", "/StartMinimized", "/AllowUserToBlock",
                            "/GroupNames:STYRN,STYRS", "/PrimaryIniFile:Other.ini"});
    EXPECT_EQ(s.areaFilter, "40-99");
    EXPECT_EQ(s.serverPort, 3000);
    EXPECT_EQ(s.serverAddress, "10.0.0.1");  // not given: the file's
    EXPECT_EQ(s.place.top, 77);
    EXPECT_EQ(s.restoreCategory, "9");       // here the file wins
    EXPECT_TRUE(s.startMinimized);
    EXPECT_TRUE(s.allowUserToBlock);
    EXPECT_EQ(s.groupNamesOption, "STYRN,STYRS");
    EXPECT_EQ(s.primaryIniFile, "Other.ini");

    // With no RestoreCategory key in the file, the command line's value serves as the file's
    // default.
    EXPECT_EQ(Read("[General]\n", {"/RestoreCategory:1-3"}).restoreCategory, "1-3");
    // An option given without a value leaves the file's.
    EXPECT_EQ(Read(ini, {"/AreaFilter:"}).areaFilter, "1-5");
}

TEST_F(SettingsTest, SoundSectionsInNumberOrderWithTheirDefaults) {
    // Sections are written out of order, with invalid ones among them, to show that only valid
    // numbered sections count and that they come in number order.
    Settings s = Read(
        "[Sound_10]\nSoundBehaviour=3\nSoundCategory=5-7\nSoundFile=horn.wav\nSoundFileDelay=1500\n"
        "SoundMenuCaption=  Horn  \nSoundMenuChecked=0\n"
        "[Sound_2]\nSoundBehaviour=1\n"
        "[Sound_3]\nSoundBehaviour=4\nSoundCategory=1\n"   // no category: behaviour out of range
        "[Sound_4]\nSoundCategory=1\n"                     // no behaviour
        "[Sound_100]\nSoundBehaviour=2\n"                  // past 99
        "[Sound_07]\nSoundBehaviour=2\n"                   // not "Sound_7"
        "[Sound_99]\nSoundBehaviour=2\nSoundFile=/usr/share/sounds/bell.wav\n");
    // Only Sound_2, Sound_10 and Sound_99 qualify, and in that order.
    ASSERT_EQ(s.sounds.size(), 3u);
    // Every key's default, and every key read.
    EXPECT_EQ(s.sounds[0], (SoundCategory{"", SoundBehaviour::Beep, "", 0, "", true, -1}));
    // "  Horn  " is trimmed to "Horn", and SoundMenuChecked=0 switches the category off.
    EXPECT_EQ(s.sounds[1], (SoundCategory{"5-7", SoundBehaviour::Repeat, "horn.wav", 1500, "Horn", false, -1}));
    EXPECT_EQ(s.sounds[2].file, "/usr/share/sounds/bell.wav");
}

TEST_F(SettingsTest, MacrolMenuReadLineByLine) {
    Settings s = Read(
        "[General]\nServerPort=2071\n"
        "[macrolmenu] ; the menu\n"
        "MenuCaption = Kommandon\n"
        "\n"
        "; a comment\n"
        "  Starta  pump  =  Run(\"P1\",  1)  = ignored\n"
        "Stoppa pump=Stop(\"P1\")\n"
        "without an equals sign\n"
        "menucaption=not an item\n"
        "\xC3\x96ppna ventil=Open(\"V\")\n"  // UTF-8 file text, ANSI to the program
        "[Other]\n"
        "Late=Never\n"
        "[MacrolMenu]\n"
        "Second=Never\n");
    EXPECT_EQ(s.macrolMenuCaption, "Kommandon");
    // The blank line, the comment, the line without "=" and the menucaption line give no items.
    // The section ends at [Other], and the second [MacrolMenu] adds nothing.
    ASSERT_EQ(s.macrolItems.size(), 3u);
    // After blank pairs are halved and both sides trimmed, "  Starta  pump  " becomes "Starta
    // pump" and the text after the second "=" is dropped.
    EXPECT_EQ(s.macrolItems[0].caption, "Starta pump");
    EXPECT_EQ(s.macrolItems[0].codeToExecute, "Run(\"P1\", 1)");
    EXPECT_EQ(s.macrolItems[1].caption, "Stoppa pump");
    EXPECT_EQ(s.macrolItems[1].codeToExecute, "Stop(\"P1\")");
    EXPECT_EQ(s.macrolItems[2].caption, "\xD6ppna ventil");
}

TEST_F(SettingsTest, MacrolMenuWithCrLfLinesAndMissingFile) {
    // Lines end in CRLF; the "\r" must not stay in the command.
    Settings s = Read("[MacrolMenu]\r\nA=Cmd A\r\nB=Cmd B\r\n");
    ASSERT_EQ(s.macrolItems.size(), 2u);
    EXPECT_EQ(s.macrolItems[1].codeToExecute, "Cmd B");
    // A missing file gives no items, not a failure.
    EXPECT_TRUE(ReadMacrolItems(folder_ / "none.ini").empty());
}

TEST_F(SettingsTest, RelayDevice) {
    struct Case {
        const char* ini;
        std::string device;
    };
    // Only ports 1 to 16 map to a device, and RelayDevice wins over any port.
    const Case cases[] = {
        {"RelayCOMPort=1", "/dev/ttyS0"},
        {"RelayCOMPort=16", "/dev/ttyS15"},
        {"RelayCOMPort=17", ""},
        {"RelayCOMPort=-1", ""},
        {"RelayCOMPort=0", ""},
        {"RelayCOMPort=0\nRelayDevice=/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"RelayCOMPort=2\nRelayDevice=/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        // Each case gets its own file with a [General] header in front; the text goes into the
        // failure message.
        EXPECT_EQ(RelayDevicePath(Read(std::string("[General]\n") + c.ini + "\n")), c.device) << c.ini;
    }
}

TEST(SettingsPathTest, IniFileOptionOrTheProgramFolder) {
    // The program folder is given with its trailing "/", and the file name is appended as is.
    EXPECT_EQ(SettingsPath(CommandLine(), "/opt/wd/"), "/opt/wd/Watchdesk.ini");
    // The /IniFile value keeps its inner blank.
    EXPECT_EQ(SettingsPath(CommandLine({"/IniFile:/etc/w d/x.ini"}), "/opt/wd/"), "/etc/w d/x.ini");
}

}  // namespace
}  // namespace watchdesk
