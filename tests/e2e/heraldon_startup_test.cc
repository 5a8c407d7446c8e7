// The server's life from the outside: start-up, the console keys, stop signals and the
// maintenance modes, on the real binary in a temporary installation.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"
#include "tests/e2e/heraldon_fixture.h"

namespace {

using testing_support::HeraldonInstallation;
using testing_support::InOrder;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 10000;
// The first expected log line of a run is a row of 66 hyphens.
const std::string kHyphens(66, '-');

// Reports the first expected line that InOrder could not find in order, together with the whole
// text.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::string missing;
    EXPECT_TRUE(InOrder(text, lines, &missing)) << "missing or out of order: \"" << missing
                                                << "\" in:\n"
                                                << text;
}

TEST(HeraldonLife, StartsInOrderAndEscStopsIt) {
    HeraldonInstallation installation;
    auto server = installation.Start();
    // Esc is written only after the prompt appears, so the server is fully started.
    ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs)) << server->Output();

    server->Write("\x1b");
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    EXPECT_TRUE(InOrder(server->Output(),
                        {"Heraldon is starting as normal application (not installed as service)",
                         "Norvane Heraldon (Klaxora) Server is running", "Press ESC key to exit",
                         "Heraldon is closing due to user exit, please wait..."}))
        << server->Output();
    // On the first start the Areas template is copied into the project folder; the log must show
    // that before the sources are added.
    ExpectInOrder(installation.LogText(),
                  {kHyphens, "Heraldon is starting (version ",
                   "Initially copied and renamed '" + installation.Folder("Templates/Areas.org") +
                       "' to project folder",
                   "System Alarm Source 'System' was added", "Alarm Source 'Plant' was added",
                   "Starting all alarm threads", "Closing all alarm threads",
                   "Heraldon was shut down"});
    // Start-up creates each source's subfolders: Plant/Historic and System/Comment are checked.
    EXPECT_TRUE(std::filesystem::is_directory(installation.Data("Plant/Historic")));
    EXPECT_TRUE(std::filesystem::is_directory(installation.Data("System/Comment")));
}

TEST(HeraldonLife, StopSignalsShutDownInOrder) {
    // A fresh installation for each signal, so each log holds one run only.
    for (int signal : {SIGTERM, SIGINT}) {
        HeraldonInstallation installation;
        auto server = installation.Start();
        ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
        server->Signal(signal);
        EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0) << "signal " << signal;
        ExpectInOrder(installation.LogText(),
                      {"Starting all alarm threads", "Closing all alarm threads",
                       "Heraldon was shut down"});
    }
}

TEST(HeraldonLife, AlarmObjectFilesAreLoadedBeforeStartUpEndsAndClosedAtStop) {
    HeraldonInstallation installation;
    auto server = installation.Start();
    ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
    std::string log = installation.LogText();
    ExpectInOrder(log, {"Starting all alarm threads",
                        "AlarmSource 'Plant': Read 0 alarm objects in use (0 unused)"});
    EXPECT_NE(log.find("AlarmSource 'System': Read 0 alarm objects in use (0 unused)"),
              std::string::npos);
    server->Write("\x1b");
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    // After stop, Plant's AlarmObjects.dat is 1024 bytes even though no objects were in use.
    EXPECT_EQ(std::filesystem::file_size(installation.Data("Plant/AlarmObjects.dat")), 1024u);
}

TEST(HeraldonLife, InactiveAndActiveKeysStopAndStartTheAlarmThreads) {
    HeraldonInstallation installation;
    auto server = installation.Start();
    ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
    server->Write("I");
    ASSERT_TRUE(server->WaitForOutput("Closing all alarm threads", kTimeoutMs));
    server->Write("a");
    // The count 2 waits for the second "Starting all alarm threads", since start-up already
    // printed the first.
    ASSERT_TRUE(server->WaitForOutput("Starting all alarm threads", kTimeoutMs, 2));
    server->Write("\x1b");
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    ExpectInOrder(installation.LogText(),
                  {"Starting all alarm threads", "Closing all alarm threads",
                   "Starting all alarm threads", "Closing all alarm threads",
                   "Heraldon was shut down"});
}

// Reset mode renames each source folder with a trailing underscore, exits before the alarm threads
// start and sets the setting back to 0 in Heraldon.ini.
TEST(HeraldonLife, FolderResetMovesEveryFolderAsideWritesZeroBackAndExits) {
    HeraldonInstallation installation("ResetAllAlarmSourceFolders=1\n");
    std::filesystem::create_directories(installation.Data("System"));
    std::filesystem::create_directories(installation.Data("Plant"));
    // An old file inside Plant shows that the folder is moved aside and not reused.
    WriteFile(installation.Data("Plant/AlarmObjects.dat"), "old");

    auto server = installation.Start();
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    std::string log = installation.LogText();
    ExpectInOrder(log, {"Renamed folder " + installation.Data("System") + " to " +
                            installation.Data("System_"),
                        "Renamed folder " + installation.Data("Plant") + " to " +
                            installation.Data("Plant_"),
                        "Heraldon is exiting due to ResetAllAlarmSourceFolders setting"});
    EXPECT_EQ(log.find("Starting all alarm threads"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(installation.Data("Plant/AlarmObjects.dat")));
    EXPECT_NE(ReadFile(installation.Folder("Heraldon.ini")).find("ResetAllAlarmSourceFolders=0"),
              std::string::npos);

    // The next start runs normally with the fresh folders.
    auto again = installation.Start();
    ASSERT_TRUE(again->WaitForOutput("Press ESC key to exit", kTimeoutMs));
    again->Write("\x1b");
    EXPECT_EQ(again->WaitForExit(kTimeoutMs), 0);
}

TEST(HeraldonLife, RepairModeWritesZeroBackAndExitsWithoutListening) {
    // Repair mode reads both sources' objects, logs the rescan, writes the setting back to 0 and
    // exits without starting the alarm threads.
    HeraldonInstallation installation("RepairHistoricEvents=2\n");
    auto server = installation.Start();
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    std::string log = installation.LogText();
    ExpectInOrder(log, {"Heraldon will scan and reindex all historic event files",
                        "AlarmSource 'System': Read 0 alarm objects in use (0 unused)",
                        "AlarmSource 'Plant': Read 0 alarm objects in use (0 unused)",
                        "Heraldon scanned and reindexed all historic event files, we will now exit"});
    EXPECT_EQ(log.find("Starting all alarm threads"), std::string::npos);
    EXPECT_NE(ReadFile(installation.Folder("Heraldon.ini")).find("RepairHistoricEvents=0"),
              std::string::npos);
}

TEST(HeraldonLife, SystemSourceNameThatEscapesTheDataFolderEndsStartUp) {
    // A slash, a parent reference and a backslash: each must make start-up fail with a non-zero
    // exit and the invalid-name log line.
    for (const char* name : {"a/b", "..", "a\\b"}) {
        HeraldonInstallation installation(std::string("SystemAlarmSourceName=") + name + "\n");
        auto server = installation.Start();
        EXPECT_NE(server->WaitForExit(kTimeoutMs), 0) << name;
        EXPECT_NE(installation.LogText().find(std::string("System Alarm Source '") + name +
                                              "' has an invalid name (directory could not be "
                                              "created) - exiting application"),
                  std::string::npos)
            << name;
    }
}

TEST(HeraldonLife, ConfiguredSourcesWithBadOrDuplicateNamesAreLeftOut) {
    // Section names match regardless of case: alarmsource_PLANT repeats Plant, AlarmSource_system
    // repeats the System source, AlarmSource_.. has an invalid name, [Other] is not a source and
    // ALARMSOURCE_Line2 is added.
    HeraldonInstallation installation(
        "", "[AlarmSource_Plant]\n[alarmsource_PLANT]\n[AlarmSource_..]\n[AlarmSource_system]\n"
            "[Other]\n[ALARMSOURCE_Line2]\n");
    auto server = installation.Start();
    ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
    server->Write("\x1b");
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    ExpectInOrder(installation.LogText(),
                  {"Alarm Source 'Plant' was added", "Alarm Source 'PLANT' is already defined",
                   "Alarm Source '..' has an invalid name (directory could not be created)",
                   "Alarm Source 'system' is already defined", "Alarm Source 'Line2' was added"});
}

TEST(HeraldonLife, TemplateIsCopiedOnceAndNeverOverwritesAnEditedFile) {
    HeraldonInstallation installation;
    // Two runs on one installation; between them the copied Areas.ini is edited, and the second
    // run must keep the edit.
    for (int run = 0; run < 2; ++run) {
        auto server = installation.Start();
        ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
        server->Write("\x1b");
        ASSERT_EQ(server->WaitForExit(kTimeoutMs), 0);
        if (run == 0) {
            // The copied file holds the template's content exactly.
            EXPECT_EQ(ReadFile(installation.Data("Areas.ini")), "[Areas]\n1=Pumps\n");
            WriteFile(installation.Data("Areas.ini"), "edited");
        }
    }
    EXPECT_EQ(ReadFile(installation.Data("Areas.ini")), "edited");
    std::string log = installation.LogText();
    size_t first = log.find("Initially copied");
    ASSERT_NE(first, std::string::npos);
    // The copy is logged once over both runs.
    EXPECT_EQ(log.find("Initially copied", first + 1), std::string::npos);
}

TEST(HeraldonLife, LogOffWritesNoLogFile) {
    // With DaysToKeepLogFiles=0 no log text is written at all.
    HeraldonInstallation installation("DaysToKeepLogFiles=0\n");
    auto server = installation.Start();
    ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
    server->Write("\x1b");
    EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0);
    EXPECT_EQ(installation.LogText(), "");
    // "Starting all alarm threads" goes to the log only, never to the console, so its absence here
    // says nothing about the threads.
    EXPECT_EQ(server->Output().find("Starting all alarm threads"), std::string::npos);
}


// The port a listener announced in the output; 0 when it did not.
uint16_t AnnouncedPort(const std::string& output, const std::string& announcement) {
    // Returns 0 when the announcement is missing.
    size_t at = output.find(announcement);
    if (at == std::string::npos) return 0;
    // atoi reads the digits right after the announcement and stops at the line end, so "...at port
    // 40123\n" gives 40123.
    return static_cast<uint16_t>(std::atoi(output.c_str() + at + announcement.size()));
}

// Clients and Alarm Sources connect in a tight loop, and some stay connected, while the
// server is stopped by Esc or a stop signal: it must end in time, again and again.
TEST(HeraldonLife, StopsInTimeWhileClientsAndSourcesKeepConnecting) {
    // Four rounds, alternating Esc and SIGTERM as the stop.
    for (int round = 0; round < 4; ++round) {
        const bool esc = round % 2 == 0;
        SCOPED_TRACE(esc ? "Esc" : "SIGTERM");
        HeraldonInstallation installation;
        auto server = installation.Start();
        ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs));
        // The listeners announce their ports on their own threads.
        ASSERT_TRUE(server->WaitForOutput("Waiting for new Client connections at port ", kTimeoutMs));
        ASSERT_TRUE(server->WaitForOutput("Waiting for new Alarm Source connections at port ", kTimeoutMs));
        const std::string output = server->Output();
        // ports[0] is the client listener, ports[1] the Alarm Source listener.
        const uint16_t ports[] = {AnnouncedPort(output, "Waiting for new Client connections at port "),
                                  AnnouncedPort(output, "Waiting for new Alarm Source connections at port ")};
        ASSERT_NE(ports[0], 0) << output;
        ASSERT_NE(ports[1], 0) << output;

        std::atomic<bool> done{false};
        std::vector<std::thread> connectors;
        // Four threads; i % 2 gives each port two of them.
        for (int i = 0; i < 4; ++i) {
            // Each thread connects in a loop and keeps up to 8 connections, dropping the oldest,
            // so some stay connected while new ones keep arriving.
            connectors.emplace_back([&, port = ports[i % 2]] {
                std::deque<platform::net::Socket> open;
                while (!done.load()) {
                    platform::net::Socket s = platform::net::Connect("127.0.0.1", port, 200);
                    if (s.IsOpen()) open.push_back(std::move(s));
                    if (open.size() > 8) open.pop_front();
                }
            });
        }
        // The delay grows 50, 70, 90, 110 ms, so the stop lands at a different point in each
        // round.
        platform::clock::SleepMs(50 + 20 * round);
        if (esc) {
            server->Write("\x1b");
        } else {
            server->Signal(SIGTERM);
        }
        // The server must exit in time while the connectors are still running; they are stopped
        // only afterwards.
        EXPECT_EQ(server->WaitForExit(kTimeoutMs), 0) << "round " << round;
        done.store(true);
        // The threads hold done by reference, so they must be joined before this round's locals go
        // away.
        for (std::thread& t : connectors) t.join();
        // The log must still close the threads and end with the shutdown line.
        ExpectInOrder(installation.LogText(), {"Closing all alarm threads", "Heraldon was shut down"});
    }
}

}  // namespace
