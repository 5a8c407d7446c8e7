/*
 * Tests the core through fakes for the control, window, relay port, sound player and clock. Each
 * case writes a settings file to a temporary folder and starts the core on it. Alarms are raised
 * by setting them in the fake control and calling OnAlarmStateChange. Time passes only through
 * Tick, which advances the clock and runs both timers in the window's order.
 */
#include "watchdesk/core/watchdesk_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watchdesk_fakes.h"

namespace watchdesk {
namespace {

using testing_support::FakeWindow;
using Message = FakeWindow::Message;

// The core draws a picture only when it changes, so each Alert counted marks one blink.
int Alerts(const std::vector<TrayPicture>& pictures) {
    return static_cast<int>(std::count(pictures.begin(), pictures.end(), TrayPicture::Alert));
}

class WatchdeskCoreTest : public ::testing::Test {
protected:
    // Writes the settings as Watchdesk.ini in the program folder, which the tests rely on Start
    // reading when no IniFile argument is given.
    bool Start(const std::string& ini, std::vector<std::string> arguments = {},
               Identity identity = {"anna", "users/styrn"}) {
        testing_support::WriteFile(folder_ / "Watchdesk.ini", ini);
        return core_.Start({std::move(arguments), folder_.Path(), std::move(identity)});
    }
    // The default state is 1, the only state the core signals.
    void Alarm(int handle, int category, int state = 1) {
        control_.SetAlarm(handle, state, category);
        core_.OnAlarmStateChange(handle);
    }
    // Both timers, as the window runs them.
    void Tick(int times = 1) {
        // The clock moves before the timers run, so each tick is 500 ms after the last one.
        for (int i = 0; i < times; ++i) {
            clock_.Advance(WatchdeskCore::kTimerIntervalMs);
            core_.OnPlayTimer();
            core_.OnSystemTimer();
        }
    }

    testing_support::TempFolder folder_;
    testing_support::FakeAlarmControl control_;
    FakeWindow window_;
    testing_support::FakeRelayPort relay_;
    testing_support::FakeSoundPlayer player_;
    testing_support::FakeClock clock_;
    // Declared last, so the fakes it references are built before it and destroyed after it.
    WatchdeskCore core_{{control_, window_, relay_, player_, clock_}};
};

TEST_F(WatchdeskCoreTest, StartSetsTheControlInItsOrderAndServerPortLast) {
    // The fake's answer for this property must appear in the caption below.
    control_.properties[{-1, 110}] = "3.0.16";
    ASSERT_TRUE(Start(
        "[General]\nAllowUserToAck=1\nAllowUserToGoToPage=1\nSortKey=Time\nSortOrder=0\n"
        "Sorted=1\nSortResetTime=30000\nPrimaryIniFile=Plant.ini\nServerAddress=srv1,srv2\n"
        "WindowTop=10\nWindowLeft=-1\nWindowHeight=480\nWindowWidth=640\n",
        {"/ServerPort:2090"}, {"anna", "users/styrn/styrs"}));
    // Granted rights and true flags are put as -1. Only the settings that are present are put, and
    // the server port comes last.
    EXPECT_EQ(control_.puts,
              (std::vector<std::string>{"UserName=anna", "AllowUserToAck=-1",
                                        "AreaFilter=1-39,200-255/Region Nord,Region Syd",
                                        "SortKey=Time", "SortOrder=0", "Sorted=-1",
                                        "SortResetTime=30000", "PrimaryIniFile=Plant.ini",
                                        "ServerAddress=srv1,srv2", "AllowUserToGoToPage=-1",
                                        "ServerPort=2090"}));
    EXPECT_EQ(window_.caption, std::string("SCADA Klaxora Client (anna) - version ") +
                                   KLAXORA_VERSION + " (komponentversion 3.0.16)");
    // Start drew the Normal picture once, and no timer has run yet.
    EXPECT_EQ(window_.pictures, std::vector<TrayPicture>{TrayPicture::Normal});
    // Pixels as they stand, not multiplied by twips per pixel.
    EXPECT_EQ(window_.place, (WindowPlace{10, -1, 480, 640}));
    EXPECT_TRUE(window_.messages.empty());
    // With no relay and no sound category, the Signal menu stays hidden.
    EXPECT_FALSE(window_.signalMenuShown);
    EXPECT_TRUE(window_.macrolItems.empty());
}

TEST_F(WatchdeskCoreTest, AnIniFileNamedOnTheCommandLineMustExist) {
    // A folder name with non-ASCII UTF-8 bytes, so the message's Utf8ToAnsi conversion of the path
    // is checked.
    std::string missing = folder_ / "n\xC3\xA4t/W.ini";
    EXPECT_FALSE(Start("", {"/IniFile:" + missing}));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Ini-file '" + platform::text::Utf8ToAnsi(missing) + "' does not exist!");
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::Warning);
    // Start ends before any setting reaches the control.
    EXPECT_TRUE(control_.puts.empty());
}

TEST_F(WatchdeskCoreTest, AnIniFileWithSpacesAndSlashesIsOpened) {
    std::string dir = folder_ / "my dir";
    std::filesystem::create_directory(dir);
    testing_support::WriteFile(dir + "/W.ini", "[General]\nServerPort=2222\n");
    // The quoted value keeps the space in the path, and the bare flag starts the window minimized.
    ASSERT_TRUE(core_.Start({{"/IniFile:\"" + dir + "/W.ini\"", "/StartMinimized"},
                             folder_.Path(), {"anna", ""}}));
    EXPECT_EQ(control_.puts.back(), "ServerPort=2222");
    EXPECT_EQ(window_.actions, std::vector<std::string>{"Minimize"});
}

TEST_F(WatchdeskCoreTest, UserAndGroupBoxesShowWhatTheSystemGave) {
    ASSERT_TRUE(Start("[General]\nViewUserName=1\nViewGroupNames=1\n",
                      {"/GroupNames:styrs,STYR2"}, {"anna", "users/styrn"}));
    // The boxes show the system's groups, upper-cased, without the extra groups from the command
    // line.
    EXPECT_EQ(window_.messages,
              (std::vector<Message>{{"User Name", "anna", MessageIcon::Information},
                                    {"Group Names", "USERS/STYRN", MessageIcon::Information}}));
    // The extra groups count for the rights.
    EXPECT_EQ(control_.puts[1], "AllowUserToAck=-1");
    EXPECT_EQ(control_.puts[3], "AreaFilter=1-39,200-255/Region Nord,Region Syd");
}

TEST_F(WatchdeskCoreTest, MenusFromSoundSectionsAndMacrolMenu) {
    // Sound_2 has no menu caption, so only two category items are added and its menuIndex stays
    // -1. Any non-beep category shows the Signal menu.
    ASSERT_TRUE(Start(
        "[Sound_1]\nSoundBehaviour=1\nSoundMenuCaption=Pip\n"
        "[Sound_2]\nSoundBehaviour=2\n"
        "[Sound_3]\nSoundBehaviour=3\nSoundMenuCaption=Horn\nSoundMenuChecked=0\n"
        "[MacrolMenu]\nMenuCaption=Kommandon\nA=Run(1)\nB=Run(2)\n"));
    EXPECT_TRUE(window_.signalMenuShown);
    EXPECT_EQ(window_.categories, (std::vector<std::pair<std::string, bool>>{{"Pip", true},
                                                                            {"Horn", false}}));
    EXPECT_EQ(core_.settings().sounds[0].menuIndex, 0);
    EXPECT_EQ(core_.settings().sounds[1].menuIndex, -1);
    EXPECT_EQ(core_.settings().sounds[2].menuIndex, 1);
    EXPECT_EQ(window_.macrolCaption, "Kommandon");
    EXPECT_EQ(window_.macrolItems, (std::vector<std::string>{"A", "B"}));

    // Index 1 puts the second item's code. The out-of-range and negative calls put nothing, so the
    // last put is still Run(2).
    core_.RunMacrol(1);
    core_.RunMacrol(2);  // no such item
    core_.RunMacrol(-1);
    EXPECT_EQ(control_.puts.back(), "ExecuteMacrol=Run(2)");
    // Menu index 1 is Horn, the third sound section, which started unchecked.
    core_.ToggleCategory(1);
    EXPECT_TRUE(window_.categories[1].second);
    EXPECT_TRUE(core_.settings().sounds[2].menuChecked);
}

TEST_F(WatchdeskCoreTest, OnlyNewActiveUnacknowledgedAlarmsSound) {
    ASSERT_TRUE(Start("[Sound_0]\nSoundBehaviour=1\nSoundCategory=*\n"));
    // None of these states signals, so the beep category stays silent.
    for (int state : {0, 2, 3, 4, 4096}) Alarm(7, 5, state);
    EXPECT_EQ(player_.beeps, 0);
    Alarm(7, 5);
    EXPECT_EQ(player_.beeps, 1);
    // With the alarm gone, StateAndCategory gives no facts and the event does nothing.
    control_.alarms.clear();  // the alarm is gone
    core_.OnAlarmStateChange(7);
    EXPECT_EQ(player_.beeps, 1);
}

// An AlarmStateChange of an active unacknowledged alarm of category 5: its state and
// category come as numbers, with no GetAlarmProperty text (and so no int -> text -> int).
TEST_F(WatchdeskCoreTest, AnAlarmEventReadsItsStateAndCategoryAsNumbers) {
    ASSERT_TRUE(Start("[Sound_0]\nSoundBehaviour=1\nSoundCategory=5\n"));
    // Counts only the reads made from here on, not those made by Start.
    control_.propertyReads = 0;
    Alarm(7, 5);
    EXPECT_EQ(player_.beeps, 1);
    EXPECT_EQ(control_.propertyReads, 0);
}

TEST_F(WatchdeskCoreTest, TheFirstSwitchedOnCategoryInListOrderSounds) {
    ASSERT_TRUE(Start(
        "[Sound_1]\nSoundBehaviour=2\nSoundCategory=5-7\nSoundFile=horn.wav\n"
        "SoundMenuCaption=Horn\nSoundMenuChecked=0\n"
        "[Sound_2]\nSoundBehaviour=2\nSoundCategory=1-9\nSoundFile=/usr/share/bell.wav\n"
        "[Sound_3]\nSoundBehaviour=3\nSoundCategory=6\nSoundFile=siren.wav\nSoundFileDelay=800\n"));
    Alarm(1, 6);  // Horn is switched off; the next in list order that matches
    EXPECT_EQ(player_.loads, std::vector<std::string>{"/usr/share/bell.wav"});
    EXPECT_EQ(core_.soundState(), SoundSignal::State::OnceRequested);
    // The sound off and combined items are on; the relay item is off, as no relay is set.
    EXPECT_EQ(window_.items, (SignalItems{true, false, true}));

    core_.ToggleCategory(0);
    // Horn is checked now and comes first in list order, so it wins over the 1-9 section.
    Alarm(2, 6);
    EXPECT_EQ(player_.loads.back(), folder_ / "Sound/horn.wav");  // a plain name: the Sound folder
    Alarm(3, 0);  // no category matches
    EXPECT_EQ(player_.loads.size(), 2u);
}

TEST_F(WatchdeskCoreTest, SoundOffAndTheSignalItems) {
    // RelayDelay=0 makes the relay stay on, which together with the repeating sound gives the
    // Signal menu and all three items.
    ASSERT_TRUE(Start("[General]\nRelayCategory=*\nRelayCOMPort=1\nRelayDelay=0\n"
                      "[Sound_1]\nSoundBehaviour=3\nSoundCategory=*\nSoundFile=a.wav\n"));
    EXPECT_TRUE(window_.signalMenuShown);
    Alarm(1, 3);
    EXPECT_TRUE(relay_.on);
    EXPECT_EQ(window_.items, (SignalItems{true, true, true}));
    Tick();
    EXPECT_EQ(player_.plays, 1);
    // Sound off stops the running play at once and leaves the relay item and the combined item on.
    core_.SoundOff();
    EXPECT_EQ(window_.items, (SignalItems{false, true, true}));
    EXPECT_FALSE(player_.playing);
    // With both signals off, the combined item goes off too.
    core_.RelayOff();
    EXPECT_FALSE(relay_.on);
    EXPECT_EQ(window_.items, (SignalItems{false, false, false}));

    // A second alarm sets the items again before the combined command clears all of them.
    Alarm(2, 3);
    core_.SoundAndRelayOff();  // Ctrl+F9
    EXPECT_FALSE(relay_.on);
    EXPECT_EQ(core_.soundState(), SoundSignal::State::Idle);
    EXPECT_EQ(window_.items, (SignalItems{}));
}

TEST_F(WatchdeskCoreTest, RelayByCategoryAndPort) {
    struct Case {
        const char* name;
        const char* general;
        int category;
        bool on;
        bool menu;  // the "&Signal" menu shows
    };
    const Case cases[] = {
        {"first range only", "RelayCategory=5-7,9\nRelayCOMPort=3", 7, true, false},
        {"first range only", "RelayCategory=5-7,9\nRelayCOMPort=3", 9, false, false},
        {"port out of range", "RelayCategory=*\nRelayCOMPort=17", 1, false, false},
        {"no port", "RelayCategory=*", 1, false, false},
        {"no category is no relay", "RelayCOMPort=3\nRelayDelay=0", 0, false, false},
        {"stays on: menu", "RelayCategory=*\nRelayCOMPort=3\nRelayDelay=0", 1, true, true},
        {"negative time stays on with the menu", "RelayCategory=*\nRelayCOMPort=3\nRelayDelay=-5",
         1, true, true},
        {"our device path", "RelayCategory=*\nRelayDevice=/dev/ttyUSB0", 1, true, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh core that reads the rewritten settings. The fakes are reset by
        // assignment in place, so the references the core holds stay valid.
        WatchdeskCore core{{control_, window_, relay_, player_, clock_}};
        window_ = FakeWindow();
        relay_ = testing_support::FakeRelayPort();
        testing_support::WriteFile(folder_ / "Watchdesk.ini", std::string("[General]\n") + c.general + "\n");
        ASSERT_TRUE(core.Start({{}, folder_.Path(), {"anna", ""}}));
        control_.SetAlarm(1, 1, c.category);
        core.OnAlarmStateChange(1);
        EXPECT_EQ(relay_.on, c.on) << c.name;
        EXPECT_EQ(window_.signalMenuShown, c.menu) << c.name;
        // The relay off item shows only for a relay that is on and stays on.
        EXPECT_EQ(window_.items.relayOff, c.on && c.menu) << c.name;
    }
}

TEST_F(WatchdeskCoreTest, RelayTimeRunsOutWhileARepeatedSoundWaits) {
    ASSERT_TRUE(Start("[General]\nRelayCategory=*\nRelayCOMPort=1\nRelayDelay=2000\n"
                      "[Sound_1]\nSoundBehaviour=3\nSoundCategory=*\nSoundFile=a.wav\n"
                      "SoundFileDelay=60000\n"));
    // The alarm comes at the current clock time, and the relay's 2000 ms count from here.
    Alarm(1, 4);
    Tick();  // the first play
    player_.playing = false;
    core_.OnSoundFinished();  // now it waits a minute
    // These are the ticks at 1000 and 1500 ms: the relay is still on while the sound waits out its
    // minute.
    Tick(2);
    EXPECT_TRUE(relay_.on);
    Tick();  // 2000 ms after the alarm
    EXPECT_FALSE(relay_.on);
    // This is the device path the settings give for this port.
    EXPECT_EQ(relay_.device, "/dev/ttyS0");
}

TEST_F(WatchdeskCoreTest, RestoreCategoryBringsTheWindowBackOthersMakeTheTrayBlink) {
    ASSERT_TRUE(Start("[General]\nRestoreCategory=10-20\n"));
    // Connected and logged in, so only the flag for alarms while minimized can make the tray
    // blink.
    control_.SetConnected();
    window_.minimized = true;
    Alarm(1, 15);
    EXPECT_EQ(window_.actions, std::vector<std::string>{"Restore"});

    window_.minimized = true;
    // Category 3 is outside 10-20, so there is no restore, only the flag.
    Alarm(2, 3);
    EXPECT_EQ(window_.actions.size(), 1u);
    window_.pictures.clear();
    Tick(4);
    EXPECT_EQ(Alerts(window_.pictures), 2);  // every other tick
    core_.OnWindowStateChanged(WatchdeskCore::WindowState::Normal);  // the operator looked
    window_.pictures.clear();
    // The flag is cleared, so four ticks draw no Alert.
    Tick(4);
    EXPECT_EQ(Alerts(window_.pictures), 0);
}

TEST_F(WatchdeskCoreTest, TrayBlinksForFaultsTheOperatorSeesOnly) {
    ASSERT_TRUE(Start(""));
    // Connected with counts set, so only source faults are left to cause a blink.
    control_.SetConnected(3, 1);
    // Ten sources, three of them up: the others are filtered out for this operator.
    control_.properties[{-1, 108}] = "10";
    control_.properties[{-1, 109}] = "3";
    Tick(4);
    EXPECT_EQ(Alerts(window_.pictures), 0);
    // One fault the operator can see: two ticks give one Alert.
    control_.sourceFaults = 1;
    Tick(2);
    EXPECT_EQ(Alerts(window_.pictures), 1);
}

TEST_F(WatchdeskCoreTest, TrayBlinksWhileNotConnectedOrNotLoggedIn) {
    ASSERT_TRUE(Start(""));
    // Each pair leaves either the login or the connection off; two ticks give one Alert.
    for (auto [loggedIn, connected] : {std::pair{"0", "1"}, std::pair{"-1", "0"}}) {
        control_.properties[{-1, 102}] = loggedIn;
        control_.properties[{-1, 103}] = connected;
        window_.pictures.clear();
        Tick(2);
        EXPECT_EQ(Alerts(window_.pictures), 1) << loggedIn << connected;
    }
}

TEST_F(WatchdeskCoreTest, ToolTipAfterTheFirstSecondAndOnlyWhenItChanges) {
    ASSERT_TRUE(Start(""));
    Tick(2);  // 1000 ms
    EXPECT_EQ(window_.toolTipWrites, 0);
    // At 1500 ms, past the first second, the first tip shows that there is no connection yet.
    Tick();
    EXPECT_EQ(window_.toolTip, "SCADA Klaxora Client\n(anslutningsfel!)");
    // The tip moves on to its not-logged-in text.
    control_.properties[{-1, 103}] = "2";
    Tick();
    EXPECT_EQ(window_.toolTip, "SCADA Klaxora Client\n(SCADA ej anslutet!)");
    control_.SetConnected(12, 4);
    // Three ticks with the same counts write the tip once, which makes three writes in all.
    Tick(3);
    EXPECT_EQ(window_.toolTip, "SCADA Klaxora Client\nAktiva: 12\nOkvitt: 4");
    EXPECT_EQ(window_.toolTipWrites, 3);
}

TEST_F(WatchdeskCoreTest, MacrolResultBoxesNeverStack) {
    ASSERT_TRUE(Start("[General]\nShowMacrolResult=1\n"));
    control_.macrolResults = {"first"};
    int nestedTicks = 0;
    // The box's own event loop runs the timer while the operator reads: two more results.
    window_.whileBoxOpen = [&] {
        // Two nested ticks at most: the first box queues "second", the second box queues "third",
        // and the third box adds nothing.
        if (nestedTicks++ >= 2) return;
        control_.macrolResults.push_back(nestedTicks == 1 ? "second" : "third");
        Tick();
    };
    // Shows "first". The nested ticks only queue their results, and the outer loop shows each of
    // them after the box before it closes.
    Tick();
    EXPECT_EQ(window_.maxOpenBoxes, 1);
    ASSERT_EQ(window_.messages.size(), 3u);
    EXPECT_EQ(window_.messages[0].text, "Macrol execution result: 'first'");
    EXPECT_EQ(window_.messages[1].text, "Macrol execution result: 'second'");
    EXPECT_EQ(window_.messages[2].text, "Macrol execution result: 'third'");
}

TEST_F(WatchdeskCoreTest, MacrolResultsAreNotReadWithoutShowMacrolResult) {
    ASSERT_TRUE(Start(""));
    control_.macrolResults = {"first"};
    Tick(3);
    EXPECT_TRUE(window_.messages.empty());
    // The core never asked the fake for its result.
    EXPECT_EQ(control_.macrolResults.size(), 1u);
}

TEST_F(WatchdeskCoreTest, MinimizedWindowHidesOnlyWhereThereIsATray) {
    ASSERT_TRUE(Start(""));
    core_.OnWindowStateChanged(WatchdeskCore::WindowState::Minimized);
    // Minimizing hides the window to the tray when there is a tray; without one, nothing is done.
    EXPECT_EQ(window_.actions, std::vector<std::string>{"HideToTray"});
    window_.hasTray = false;
    window_.actions.clear();
    core_.OnWindowStateChanged(WatchdeskCore::WindowState::Minimized);
    EXPECT_TRUE(window_.actions.empty());
}

TEST_F(WatchdeskCoreTest, TrayActivationRestoresOrMinimizes) {
    ASSERT_TRUE(Start(""));
    // When not minimized, activation minimizes the window; when minimized, it restores it.
    core_.OnTrayActivated();
    window_.minimized = true;
    core_.OnTrayActivated();
    EXPECT_EQ(window_.actions, (std::vector<std::string>{"Minimize", "Restore"}));
}

TEST_F(WatchdeskCoreTest, PreventSizingKeepsTheWindowMaximized) {
    ASSERT_TRUE(Start("[General]\nPreventSizing=1\nStartMaximized=1\n"));
    EXPECT_TRUE(window_.preventSizing);
    window_.actions.clear();
    // The return to normal size maximizes again, and tray activation does not minimize.
    core_.OnWindowStateChanged(WatchdeskCore::WindowState::Normal);
    core_.OnTrayActivated();  // no minimizing either
    EXPECT_EQ(window_.actions, std::vector<std::string>{"Maximize"});
}

TEST_F(WatchdeskCoreTest, ClosingAsksUnlessPrevented) {
    ASSERT_TRUE(Start(""));
    // The fake answers no by default, and one question has been asked.
    EXPECT_FALSE(core_.MayClose(false));
    ASSERT_EQ(window_.questions.size(), 1u);
    EXPECT_EQ(window_.questions[0],
              platform::text::Utf8ToAnsi("Är du säker på att du vill avsluta? Inga larm från "
                                         "SCADA kommer längre presenteras!"));
    window_.answerYes = true;
    EXPECT_TRUE(core_.MayClose(false));
    EXPECT_TRUE(core_.MayClose(true));  // the session ends: no question
    // The ending session added no question.
    EXPECT_EQ(window_.questions.size(), 2u);
}

TEST_F(WatchdeskCoreTest, PreventClosingRefusesAllButTheSessionsEnd) {
    ASSERT_TRUE(Start("", {"/PreventClosing"}));
    EXPECT_TRUE(window_.preventClosing);
    window_.answerYes = true;
    // Refused without asking, even though the fake would answer yes.
    EXPECT_FALSE(core_.MayClose(false));
    EXPECT_TRUE(window_.questions.empty());
    EXPECT_TRUE(core_.MayClose(true));
}

}  // namespace
}  // namespace watchdesk
