// Watchdesk against the real Heraldon and a simulated Alarm Source, over loopback, on a
// display (ctest runs it under xvfb-run where it can). In the process: the window comes up,
// the source's alarms arrive in its list, the tray's tooltip counts them, a source that is
// down makes trouble only for an operator who sees it, and the window closes cleanly. The
// program itself: it logs in to the server as a ListView and ends on SIGTERM with status 0,
// also with PreventClosing.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/core/alarm_session.h"
#include "tests/e2e/heraldon_fixture.h"
#include "tests/support/free_ports.h"
#include "tests/support/scoped_env.h"
#include "watchdesk/qt/watchdesk_program.h"

namespace {

using testing_support::ChildProcess;
using testing_support::FreePorts;
using testing_support::HeraldonInstallation;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 15000;

class WatchdeskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint16_t> ports = FreePorts(2);
        clientPort = ports[0];
        WriteFile(installation.Folder("Heraldon.ini"),
                  "[General]\nDataPath=data\nAlarmSourcePort=" + std::to_string(ports[1]) +
                      "\nClientListenPort=" + std::to_string(clientPort) +
                      "\nTesselListenPort=0\nClientKeepAliveInterval=1000\n");
        // The settings files the server gives its clients, as an installation has them.
        for (const auto& entry : std::filesystem::directory_iterator(KLAXORA_SOURCE_DIR "/config/Templates")) {
            std::filesystem::copy_file(entry.path(), installation.Folder("Templates") + "/" +
                                                         entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        WriteFile(installation.Folder("tags.txt"),
                  "P1;Pump 1;Pump 1 fault;1;1\nP2;Pump 2;Pump 2 fault;1;1\nP3;Pump 3;Pump 3 fault;1;2\n");
        server = installation.Start();
        ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs)) << server->Output();
        source = std::make_unique<ChildProcess>(
            SOURCE_SIM_BINARY,
            std::vector<std::string>{"--name", "Plant", "--port", std::to_string(ports[1]), "--tags",
                                     installation.Folder("tags.txt"), "--rate", "3", "--seed", "5", "--quiet"},
            installation.Folder());
    }
    void TearDown() override {
        source.reset();
        if (!server) return;
        server->Write("\x1b");
        server->WaitForExit(kTimeoutMs);
    }

    // A Watchdesk.ini for this server, plus the given lines of [General]; returns its path.
    std::string Settings(const std::string& general = "") {
        std::string path = installation.Folder("Watchdesk.ini");
        WriteFile(path, "[General]\nServerAddress=127.0.0.1\nServerPort=" + std::to_string(clientPort) + "\n" +
                            general);
        return path;
    }

    // Two sources: Plant, fed by the simulated source, and Spare, which never connects.
    HeraldonInstallation installation{"", "[AlarmSource_Plant]\nTagPrefix=\n[AlarmSource_Spare]\n"};
    testing_support::TempFolder config;
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", config.Path()};
    testing_support::ScopedEnv machine{"KLAXORA_MACHINE_INI", config / "none.ini"};
    uint16_t clientPort = 0;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> source;
};

// The tags of the rows the list shows from the Alarm Sources. The server's own alarms, on
// the system source, are left out: Spare's connection-failed alarm comes about 10 s after
// the server starts, before or after the Plant's alarms as the machine's load has it.
std::set<std::string> ShownTags(alarmqt::ListView& list) {
    std::set<std::string> tags;
    alarmcore::AlarmSession* session = list.Session();
    if (session == nullptr) return tags;
    std::vector<int32_t> shown = list.VisibleRowsInOrder();
    std::set<int32_t> rows(shown.begin(), shown.end());
    for (size_t i = 0; i < session->model.Size(); ++i) {
        const alarmcore::cAlarm& a = session->model.At(i);
        if (rows.count(a.m_RecordIndex) != 0 && alarmcore::SourceIndexOfHandle(a.m_Handle) != 0) tags.insert(a.m_Tag);
    }
    return tags;
}

TEST_F(WatchdeskTest, TheSourcesAlarmsArriveInTheWindowAndItClosesCleanly) {
    watchdesk::WatchdeskProgram program;
    QSignalSpy finished(&program, &watchdesk::WatchdeskProgram::Finished);
    ASSERT_TRUE(program.Start({{"/IniFile:" + Settings()}, installation.Folder() + "/", {"e2e-operator", "users"}}));
    watchdesk::MainWindow& window = program.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle().left(40), "SCADA Klaxora Client (e2e-operator) - ve");

    alarmqt::ListView& list = program.View().List();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ShownTags(list).empty(); }, kTimeoutMs)) << server->Output();
    for (const std::string& tag : ShownTags(list)) EXPECT_TRUE(tag == "P1" || tag == "P2" || tag == "P3") << tag;

    // The tray's tooltip counts what the control counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tray().toolTip().contains("Aktiva: "); }, kTimeoutMs))
        << window.tray().toolTip().toStdString();
    EXPECT_TRUE(window.tray().toolTip().startsWith("SCADA Klaxora Client\nAktiva: "))
        << window.tray().toolTip().toStdString();
    // Spare is down, and this operator sees it.
    EXPECT_EQ(program.View().VisibleSourceFaults(), 1);

    window.EndSession();
    ASSERT_TRUE(finished.wait(kTimeoutMs));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.tray().isVisible());
}

TEST_F(WatchdeskTest, ASourceFilteredOutIsNoTroubleOfThisOperator) {
    watchdesk::WatchdeskProgram program;
    // Where the control keeps the alarm source filter that /AlarmSourceFilter:PLANT gives it.
    program.View().List().Session()->filters.SetAlarmSourceFilter("PLANT");
    ASSERT_TRUE(program.Start({{"/IniFile:" + Settings()}, installation.Folder() + "/", {"e2e-operator", "users"}}));
    alarmqt::ListView& list = program.View().List();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ShownTags(list).empty(); }, kTimeoutMs)) << server->Output();
    // The server knows three sources (the system's, Plant, Spare); two of them run.
    EXPECT_EQ(program.View().GetAlarmProperty(-1, 108), "3");
    EXPECT_EQ(program.View().GetAlarmProperty(-1, 109), "2");
    EXPECT_EQ(program.View().VisibleSourceFaults(), 0);
    program.Window().EndSession();
}

TEST_F(WatchdeskTest, TheProgramLogsInAsAListViewAndEndsOnSigtermEvenWhenItRefusesClosing) {
    ChildProcess watchdesk(WATCHDESK_BINARY, {"/IniFile:" + Settings(), "/PreventClosing"}, installation.Folder());
    ASSERT_TRUE(server->WaitForOutput("is an Klaxora ListView client", kTimeoutMs)) << server->Output();
    // Up long enough for its timers and the list to have run.
    QTest::qWait(1500);
    watchdesk.Signal(SIGTERM);
    EXPECT_EQ(watchdesk.WaitForExit(kTimeoutMs), 0) << watchdesk.Output();
    EXPECT_TRUE(server->WaitForOutput("Closing client socket", kTimeoutMs)) << server->Output();
}

}  // namespace
