// listview-host against the real Heraldon and a simulated Alarm Source, over loopback: the
// list fills, changes of state reach their rows, and F9 on a selection acknowledges the
// alarm at its source (the source's Acked event comes back as the row's new state). The
// same for a SmallView (listview-host --small): its own identification, its newest-first
// list, and its menu's commands.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/heraldon_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/free_ports.h"
#include "tests/support/scoped_env.h"

namespace {

using testing_support::ChildProcess;
using testing_support::FreePorts;
using testing_support::HeraldonInstallation;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 10000;

// One command to the host and its answer lines, up to and including the closing one.
class Host {
public:
    Host(const std::string& folder, uint16_t port, std::vector<std::string> extra = {})
        : process_(LISTVIEW_HOST_BINARY, Arguments(port, std::move(extra)), folder) {}

    std::vector<std::string> Ask(const std::string& command) {
        const size_t from = process_.Output().size();
        process_.Write(command + "\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> lines = LinesFrom(from);
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& l = lines[i];
                if (l == "ok" || l.rfind("error", 0) == 0 || l.rfind("value ", 0) == 0 || l.rfind("result ", 0) == 0)
                    return {lines.begin(), lines.begin() + static_cast<long>(i) + 1};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no answer to " << command << "\n" << process_.Output();
        return {};
    }

    // The shown rows, each as its cells.
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Ask("rows")) {
            if (line.rfind("row ", 0) != 0) continue;
            std::vector<std::string> cells;
            std::stringstream in(line.substr(4));
            for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
            if (line.back() == '\t') cells.emplace_back();  // an empty last cell
            rows.push_back(cells);
        }
        return rows;
    }

    // Polls until a shown row satisfies pred; returns that row.
    template <class Pred>
    std::vector<std::string> WaitForRow(Pred pred, int timeoutMs = kTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& row : Rows())
                if (pred(row)) return row;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    std::string Output() { return process_.Output(); }
    ChildProcess& Process() { return process_; }

private:
    static std::vector<std::string> Arguments(uint16_t port, std::vector<std::string> extra) {
        std::vector<std::string> args = {"--server", "127.0.0.1", "--port", std::to_string(port), "--user", "e2e-operator"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::vector<std::string> LinesFrom(size_t from) {
        std::string text = process_.Output();
        std::vector<std::string> lines;
        std::stringstream in(text.substr(std::min(from, text.size())));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();  // not complete yet
        // The offscreen platform's warnings share the host's output with the answers; a
        // dialog raised by the host can put one between two lines of an answer.
        std::erase_if(lines, [](const std::string& l) { return l.rfind("This plugin does not support ", 0) == 0; });
        return lines;
    }

    ChildProcess process_;
};

// Heraldon with one Alarm Source "Plant" played by source-sim, and a listview-host when a
// test starts one. Each test writes its settings and tags.txt, then calls Start.
class PlantTest : public ::testing::Test {
protected:
    // heraldonKeys: more lines of [General]; simArgs: after --name, --port and --tags.
    void Start(const std::string& heraldonKeys, std::vector<std::string> simArgs) {
        std::vector<uint16_t> ports = FreePorts(3);
        clientPort = ports[0];
        WriteFile(installation.Folder("Heraldon.ini"),
                  "[General]\nDataPath=data\nAlarmSourcePort=" + std::to_string(ports[1]) +
                      "\nClientListenPort=" + std::to_string(clientPort) +
                      "\nTesselListenPort=" + std::to_string(ports[2]) + "\n" + heraldonKeys);
        server = installation.Start();
        ASSERT_TRUE(server->WaitForOutput("Press ESC key to exit", kTimeoutMs)) << server->Output();
        std::vector<std::string> args = {"--name", "Plant", "--port", std::to_string(ports[1]), "--tags",
                                         installation.Folder("tags.txt")};
        args.insert(args.end(), simArgs.begin(), simArgs.end());
        source = std::make_unique<ChildProcess>(SOURCE_SIM_BINARY, args, installation.Folder());
    }
    void TearDown() override {
        if (host) {
            host->Ask("quit");
            host->Process().WaitForExit(kTimeoutMs);
        }
        source.reset();
        if (server) {
            server->Write("\x1b");
            server->WaitForExit(kTimeoutMs);
        }
    }

    HeraldonInstallation installation{"", "[AlarmSource_Plant]\nTagPrefix=\n"};
    testing_support::TempFolder config;
    testing_support::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    testing_support::ScopedEnv home{"XDG_CONFIG_HOME", config.Path()};
    uint16_t clientPort = 0;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> source;
    std::unique_ptr<Host> host;
};

class ListViewHostTest : public PlantTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(installation.Data());
        WriteFile(installation.Data("AlarmListView.ini"),
                  "[General]\nColumns=StateIcon,Tag,AckedBy,Category\nSortKey=1\nSortOrder=-1\nSorted=-1\n"
                  "SortResetAtReload=-1\n[Category]\n1=Trip\n");
        // Five tags, each changing about every five seconds.
        WriteFile(installation.Folder("tags.txt"),
                  "P1;Pump 1;Pump 1 fault;1;1\nP2;Pump 2;Pump 2 fault;1;1\nP3;Pump 3;Pump 3 fault;1;1\n"
                  "P4;Pump 4;Pump 4 fault;1;1\nP5;Pump 5;Pump 5 fault;1;1\n");
        Start("ClientKeepAliveInterval=1000\n", {"--rate", "1", "--seed", "3", "--quiet"});
    }
};

TEST_F(ListViewHostTest, RowsFollowTheSourceAndF9AcknowledgesAtTheSource) {
    host = std::make_unique<Host>(installation.Folder(), clientPort);
    // Every tag, normal ones too, so a row stays while its state changes.
    std::vector<std::string> answer = host->Ask("menu 201");
    ASSERT_EQ(answer.back(), "ok") << host->Output();

    auto tagRow = [](const std::string& tag) {
        return [tag](const std::vector<std::string>& r) { return r.size() >= 2 && r[1] == tag; };
    };
    ASSERT_FALSE(host->WaitForRow(tagRow("P1")).empty()) << host->Output();
    std::vector<std::string> header = host->Rows().front();
    EXPECT_EQ(header.size(), 4u) << "the columns of the server's AlarmListView.ini";

    // An active unacknowledged row (state 1); its acknowledged-by cell is empty.
    std::vector<std::string> active =
        host->WaitForRow([](const std::vector<std::string>& r) { return r.size() == 4 && r[0] == "1"; });
    ASSERT_FALSE(active.empty()) << "no alarm became active\n" << host->Output();
    EXPECT_EQ(active[2], "");
    EXPECT_EQ(active[3], "Trip");
    EXPECT_NE(host->Output().find("event AlarmStateChange"), std::string::npos);

    // F9 without the right does nothing; with it the source acknowledges and the row says by whom.
    ASSERT_EQ(host->Ask("select " + active[1]).back(), "ok");
    ASSERT_EQ(host->Ask("key F9").back(), "ok");
    ASSERT_EQ(host->Ask("wait 700").back(), "ok");
    for (const auto& r : host->Rows()) EXPECT_NE(r[2], "e2e-operator") << "F9 acknowledged without the right";
    ASSERT_EQ(host->Ask("set AllowUserToAck -1").back(), "ok");
    ASSERT_EQ(host->Ask("key F9").back(), "ok");
    std::vector<std::string> acked = host->WaitForRow([&](const std::vector<std::string>& r) {
        return r.size() == 4 && r[1] == active[1] && r[2] == "e2e-operator";
    });
    ASSERT_FALSE(acked.empty()) << host->Output();
    EXPECT_TRUE(acked[0] == "2" || acked[0] == "0") << acked[0];

    std::vector<std::string> panels = host->Ask("panels");
    ASSERT_EQ(panels.size(), 6u);
    EXPECT_EQ(panels[3].rfind("panel 4 Aktiva larm: ", 0), 0u) << panels[3];
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 102").back(), "result -1") << "session up";
}

// The server stops while the list shows an active alarm. listview-host: "rows" gives P1 in
// state 1 as soon as the list has come, then Heraldon gets Esc and ends, before the list's
// half-second step has seen the session up. Within a second "rows" gives nothing, "panels"
// says "Aktiva larm: 0" and "Aktiva Larmkällor: 0/0", GetAlarmProperty 108 counts no
// source, Plant's source menu (3012) is gone and the alarm source entry (300) is still
// there, saying the server is not connected. A dead list must never pass for a quiet plant.
class ServerStopTest : public PlantTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(installation.Data());
        WriteFile(installation.Data("AlarmListView.ini"), "[General]\nColumns=StateIcon,Tag\n");
        WriteFile(installation.Folder("tags.txt"), "P1;Pump 1;Pump 1 fault;1;1\nP2;Pump 2;Pump 2 fault;1;1\n");
        WriteFile(installation.Folder("events.txt"), "P1;Active;\n");
        Start("ClientKeepAliveInterval=1000\n", {"--events", installation.Folder("events.txt"), "--rate", "0"});
    }
};

TEST_F(ServerStopTest, StoppingTheServerEmptiesTheListItsCountsAndItsSources) {
    auto activeP1 = [](const std::vector<std::string>& r) { return r.size() == 2 && r[0] == "1" && r[1] == "P1"; };
    {
        Host first(installation.Folder(), clientPort);
        ASSERT_FALSE(first.WaitForRow(activeP1).empty()) << "the source's event is in\n" << first.Output();
        first.Ask("quit");
        first.Process().WaitForExit(kTimeoutMs);
    }
    // A new list, stopped the moment its alarm shows.
    host = std::make_unique<Host>(installation.Folder(), clientPort);
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i)
        for (const auto& r : host->Rows()) shown = shown || activeP1(r);
    ASSERT_TRUE(shown) << host->Output();
    server->Write("\x1b");
    ASSERT_EQ(server->WaitForExit(kTimeoutMs), 0) << server->Output();
    server.reset();

    auto panel = [&](size_t n) {
        std::vector<std::string> panels = host->Ask("panels");
        return panels.size() == 6 ? panels[n - 1] : std::string();
    };
    // The half-second step after the close empties everything; 5 s is far beyond it.
    for (int i = 0; i < 50 && !host->Rows().empty(); ++i) host->Ask("wait 100");
    EXPECT_TRUE(host->Rows().empty()) << host->Output();
    EXPECT_EQ(panel(1).rfind("panel 1 Disconnected from 127.0.0.1:", 0), 0u) << panel(1);
    EXPECT_EQ(panel(4), "panel 4 Aktiva larm: 0");
    EXPECT_EQ(panel(5), "panel 5 Okvitterade larm: 0");
    EXPECT_EQ(panel(3), "panel 3 Aktiva Larmkällor: 0/0");
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 108").back(), "result 0");
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 100").back(), "result 0");
    EXPECT_EQ(host->Ask("menu 3012").back(), "error no command 3012");
    EXPECT_EQ(host->Ask("menu 300").back(), "ok") << "the entry stays, saying the server is not connected";
}

// The pop-up menu's commands against the real server and source. The disable uses the
// shortest delay of the test's own "Disabled" section (5 s instead of a minute, to keep CI
// short; the server ends it at its next 10 s expiry check): the source reports the disable,
// and the enable comes back by itself. An alarm comment saved through its dialog is read back.
TEST_F(ListViewHostTest, DisableForADelayComesBackEnabledAndACommentIsSavedAndReadBack) {
    WriteFile(installation.Data("AlarmListView.ini"),
              "[General]\nColumns=StateIcon,Tag,AckedBy,Category\nSortKey=1\nSortOrder=-1\nSorted=-1\n"
              "SortResetAtReload=-1\nRequireDisableComment=-1\nEnableAlarmComment=-1\nAppendInfoToAlarmComment=1\n"
              "[Disabled]\n;short, for the test\n5=5 sekunder\n0=Permanent blockering\n[Category]\n1=Trip\n");
    host = std::make_unique<Host>(installation.Folder(), clientPort);
    ASSERT_EQ(host->Ask("menu 201").back(), "ok") << host->Output();
    auto row = [](const std::string& tag, const char* state) {
        return [tag, state](const std::vector<std::string>& r) {
            return r.size() == 4 && r[1] == tag && (state == nullptr || r[0] == state);
        };
    };
    ASSERT_FALSE(host->WaitForRow(row("P3", nullptr)).empty()) << host->Output();
    ASSERT_EQ(host->Ask("select P3").back(), "ok");

    // Rights: without them the entries are disabled or hidden.
    EXPECT_EQ(host->Ask("menu 10100").back(), "error command 10100 is disabled");
    EXPECT_EQ(host->Ask("menu 10009").back(), "error command 10009 is hidden");
    ASSERT_EQ(host->Ask("set AllowUserToBlock -1").back(), "ok");
    ASSERT_EQ(host->Ask("set AllowUserToAck -1").back(), "ok");

    ASSERT_EQ(host->Ask("menu 10100").back(), "ok");
    std::vector<std::string> dialog = host->Ask("dialog");
    ASSERT_GE(dialog.size(), 4u) << host->Output();
    EXPECT_EQ(dialog[0], "dialog ListView_DisableComment Blockera larm - kommentar");
    EXPECT_EQ(host->Ask("dialog-button Blockera").back(), "error button Blockera is disabled");
    ASSERT_EQ(host->Ask("dialog Pump P3 in service").back(), "ok");
    ASSERT_EQ(host->Ask("dialog-button Blockera").back(), "ok");
    EXPECT_FALSE(host->WaitForRow(row("P3", "4")).empty()) << "the source reports the disable\n" << host->Output();
    EXPECT_FALSE(host->WaitForRow([](const std::vector<std::string>& r) {
                          return r.size() == 4 && r[1] == "P3" && r[0] != "4";
                      }, 30000).empty())
        << "the enable comes back by itself\n" << host->Output();

    // The comment: asked for, shown with the user's header line, saved, read back.
    ASSERT_EQ(host->Ask("select P2").back(), "ok");
    auto openComment = [&] {
        std::vector<std::string> answer = host->Ask("menu 10001");
        if (answer.empty() || answer.back() != "ok") return answer;
        for (int i = 0; i < 50; ++i) {
            answer = host->Ask("dialog");
            if (!answer.empty() && answer.back() == "ok") return answer;
            host->Ask("wait 100");
        }
        return answer;
    };
    dialog = openComment();
    ASSERT_GE(dialog.size(), 2u) << host->Output();
    EXPECT_EQ(dialog[0], "dialog ListView_AlarmComment P2");
    EXPECT_EQ(dialog[1], "text --- e2e-operator ---\\n");
    ASSERT_EQ(host->Ask("dialog Checked by the night shift\\nValve replaced").back(), "ok");
    ASSERT_EQ(host->Ask("dialog-button Spara").back(), "ok");
    // The control sends the comment at its next tick and the server writes the alarm's
    // comment file: that file is waited for. (Opened again before that tick, the comment
    // would take over the exchange the save waits in.)
    auto savedOnServer = [&] {
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(installation.Data("Plant/Comment"), error)) {
            if (testing_support::ReadFile(file.path().string()).find("Valve replaced") != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(testing_support::Eventually(savedOnServer, kTimeoutMs, 50)) << host->Output();
    dialog = openComment();
    ASSERT_GE(dialog.size(), 2u) << host->Output();
    EXPECT_EQ(dialog[1], "text Checked by the night shift\\nValve replaced\\n\\n--- e2e-operator ---\\n");
    ASSERT_EQ(host->Ask("dialog-button Avbryt").back(), "ok");
}

// The operator filter against the real server: a filter typed in, saved as a common filter
// on the server and as a private one in LocalFilters.ini, chosen back from each menu and
// deleted; the area tree from the server's TreeViewItems.ini selects a node's rows.
TEST_F(ListViewHostTest, FiltersRoundTripThroughTheServerAndTheLocalFileAndTheTreeSelects) {
    testing_support::TempFolder appData;
    testing_support::ScopedEnv appDataEnv{"AppData", appData.Path()};
    WriteFile(installation.Data("AlarmListView.ini"),
              "[General]\nColumns=StateIcon,Tag,AckedBy,Category\nSortKey=1\nSortOrder=-1\nSorted=-1\n"
              "SortResetAtReload=-1\nTreeView=-1\n[Category]\n1=Trip\n");
    WriteFile(installation.Data("TreeViewItems.ini"), "[TreeViewItems]\nP=Pumpar\nP1,P2=Pump 1 och 2\nP3=Pump 3\n");
    host = std::make_unique<Host>(installation.Folder(), clientPort);
    ASSERT_EQ(host->Ask("menu 201").back(), "ok") << host->Output();
    auto allTags = [&] {
        return host->WaitForRow([&](const std::vector<std::string>&) { return host->Rows().size() == 5; });
    };
    ASSERT_FALSE(allTags().empty()) << host->Output();
    auto shownTags = [&] {
        std::vector<std::string> tags;
        for (const auto& r : host->Rows()) tags.push_back(r.size() > 1 ? r[1] : "");
        std::sort(tags.begin(), tags.end());
        return tags;
    };
    auto waitFor = [&](const std::string& command, const std::string& line) {
        for (int i = 0; i < 100; ++i) {
            std::vector<std::string> answer = host->Ask(command);
            if (std::find(answer.begin(), answer.end(), line) != answer.end()) return true;
            host->Ask("wait 100");
        }
        return false;
    };

    ASSERT_EQ(host->Ask("filter tag=P1").back(), "ok");
    EXPECT_EQ(shownTags(), std::vector<std::string>{"P1"});

    // Common: saved on the server, which sends the list back to every client.
    ASSERT_EQ(host->Ask("menu 484").back(), "ok");
    std::vector<std::string> dialog = host->Ask("dialog");
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(dialog[0], "dialog FilterNameDialog Spara gemensamt filter");
    ASSERT_EQ(host->Ask("dialog Natt").back(), "ok");
    ASSERT_EQ(host->Ask("dialog-button OK").back(), "ok");
    ASSERT_TRUE(waitFor("filters", "common 0 Natt=6=P1")) << host->Output();
    EXPECT_NE(testing_support::ReadFile(installation.Data("CommonFilters.ini")).find("Natt=6=P1"), std::string::npos);

    // Private: in the operator's own file.
    ASSERT_EQ(host->Ask("filter Tag=P2").back(), "ok");
    ASSERT_EQ(host->Ask("menu 485").back(), "ok");
    ASSERT_EQ(host->Ask("dialog Egen").back(), "ok");
    ASSERT_EQ(host->Ask("dialog-button OK").back(), "ok");
    ASSERT_TRUE(waitFor("filters", "private 0 Egen=6=P2")) << host->Output();
    const std::string localFile = appData.Path() + "Norvane/Klaxora/LocalFilters.ini";
    EXPECT_NE(testing_support::ReadFile(localFile).find("Egen=6=P2"), std::string::npos);

    // Chosen back from the menus.
    ASSERT_EQ(host->Ask("filter off").back(), "ok");
    ASSERT_FALSE(allTags().empty());
    ASSERT_EQ(host->Ask("menu 501").back(), "ok");
    EXPECT_EQ(shownTags(), std::vector<std::string>{"P1"});
    ASSERT_EQ(host->Ask("menu 1001").back(), "ok");
    EXPECT_EQ(shownTags(), std::vector<std::string>{"P2"});
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 104").back(), "result Natt") << "both names are set";
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 105").back(), "result Egen");

    // "&Radera aktivt filter" deletes both; the server's list comes back without it.
    ASSERT_EQ(host->Ask("menu 486").back(), "ok");
    ASSERT_TRUE(waitFor("filters", "state on 6 P2")) << host->Output();
    for (int i = 0; i < 100 && host->Ask("menu 501").back() == "ok"; ++i) host->Ask("wait 100");
    EXPECT_EQ(host->Ask("menu 501").back(), "error no command 501");
    EXPECT_EQ(testing_support::ReadFile(installation.Data("CommonFilters.ini")).find("Natt="), std::string::npos);
    EXPECT_NE(testing_support::ReadFile(localFile).find("Egen="), std::string::npos);
    EXPECT_EQ(host->Ask("menu 1001").back(), "error no command 1001");

    // The tree from the server's TreeViewItems.ini; a click selects the node's rows.
    ASSERT_EQ(host->Ask("filter off").back(), "ok");
    ASSERT_FALSE(allTags().empty());
    std::vector<std::string> tree = host->Ask("tree");
    ASSERT_EQ(tree.size(), 4u) << host->Output();
    EXPECT_EQ(tree[1].rfind("node 1 P1,P2 ", 0), 0u) << tree[1];
    ASSERT_EQ(host->Ask("tree click P3").back(), "ok");
    EXPECT_NE(host->Ask("call GetAlarmProperty 0 106").back(), "result -1") << "a row is selected";
    ASSERT_EQ(host->Ask("tree doubleclick P1,P2").back(), "ok");
    EXPECT_EQ(shownTags(), (std::vector<std::string>{"P1", "P2"}));

    std::vector<std::string> panels = host->Ask("panels");
    ASSERT_EQ(panels.size(), 6u);
    EXPECT_EQ(panels[2], "panel 3 Aktiva Larmkällor: 2/2") << "the system source and Plant";

    // The alarm source menu of Plant (source 1, entries 3012 to 3014): hide and show its
    // alarms, and stop it at the server.
    ASSERT_EQ(host->Ask("filter off").back(), "ok");
    ASSERT_EQ(host->Ask("menu 3012").back(), "ok");
    EXPECT_TRUE(host->Rows().empty()) << "Plant's alarms are hidden";
    ASSERT_EQ(host->Ask("menu 3012").back(), "ok");
    ASSERT_FALSE(allTags().empty());
    // The server tells no client of a stop (the clients learn a source's state from its
    // own reports and the next welcome); its log says the stop was done.
    auto logged = [&](const std::string& line) {
        for (int i = 0; i < 50; ++i) {
            if (installation.LogText().find(line) != std::string::npos) return true;
            host->Ask("wait 100");
        }
        return false;
    };
    ASSERT_EQ(host->Ask("menu 3013").back(), "ok");
    EXPECT_TRUE(logged("disabled Alarm Source 'Plant'")) << installation.LogText();
}

// History through the dialog "Larmhistorik" against the real server, in a zone with
// daylight saving time. source-sim stamps events on both sides of the last change before
// today (the boundary minutes of the chosen days: 23:30 the evening before, 00:30 of the
// first day, 23:30 of the last, 00:30 after it), an operator acknowledges one with F9, and
// the history view shows exactly the events of the chosen days, with their kinds, their
// wall-clock times and the user. Request times shifted by an hour would let the evening
// before in and leave the last evening out.
class HistoryViewTest : public PlantTest {
protected:
    struct Day {
        int y, m, d;
        std::string Text() const {
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
            return text;
        }
    };

    // The local calendar day k days from today, and whether summer time holds at its noon.
    static Day DayFromToday(int k, bool* summer = nullptr) {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        t.tm_mday += k;
        t.tm_hour = 12;
        t.tm_min = t.tm_sec = 0;
        t.tm_isdst = -1;
        std::mktime(&t);
        if (summer != nullptr) *summer = t.tm_isdst > 0;
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
    }

    void SetUp() override {
        tzset();
        std::filesystem::create_directories(installation.Data());
        WriteFile(installation.Data("AlarmListView.ini"),
                  "[General]\nColumns=StateIcon,Tag\nHistoryColumns=Reason,Time,UserName,Tag\n"
                  "StatisticsColumns=Tag,PeriodEvents,TotalEvents\n");
        WriteFile(installation.Folder("tags.txt"), "H1;Before\nH2;First day\nH3;Last day\nH4;After\n");

        // The first day: the latest day on the other side of a change of summer time.
        bool todaySummer = false, summer = false;
        today = DayFromToday(0, &todaySummer);
        int k = -1;
        for (first = DayFromToday(k, &summer); summer == todaySummer && k > -400; first = DayFromToday(--k, &summer)) {}
        ASSERT_NE(summer, todaySummer) << "no change of summer time in TZ " << std::getenv("TZ");
        const Day before = DayFromToday(k - 1), after = DayFromToday(1);
        WriteFile(installation.Folder("events.txt"),
                  "H1;Active;" + before.Text() + " 23:30:00\n" + "H2;Active;" + first.Text() + " 00:30:00.250\n" +
                      "H2;InActive;" + first.Text() + " 00:45:00\n" + "H3;Active;" + today.Text() + " 23:30:00\n" +
                      "H4;Active;" + after.Text() + " 00:30:00\n");
        Start("MaxStoredEventsPerHour=-1\nMaxStoredEventsPerDay=-1\nMaxStoredEventsPerMonth=-1\n",
              {"--events", installation.Folder("events.txt"), "--rate", "0"});
    }

    // Polls until the list on screen is `which`.
    bool WaitForView(const std::string& which) {
        for (int i = 0; i < 100; ++i) {
            std::vector<std::string> answer = host->Ask("view");
            if (!answer.empty() && answer.front() == "view " + which) return true;
            host->Ask("wait 100");
        }
        return false;
    }

    // Set before the fixture starts anything: the server, the source and the host run in it.
    testing_support::ScopedEnv zone{"TZ", "Europe/Stockholm"};
    Day today{}, first{};
};

TEST_F(HistoryViewTest, TheChosenDaysComeBackWholeOnBothSidesOfASummerTimeChange) {
    host = std::make_unique<Host>(installation.Folder(), clientPort);
    ASSERT_EQ(host->Ask("menu 201").back(), "ok") << host->Output();
    auto tag = [](const std::string& t) {
        return [t](const std::vector<std::string>& r) { return r.size() == 2 && r[1] == t && r[0] == "1"; };
    };
    ASSERT_FALSE(host->WaitForRow(tag("H4")).empty()) << host->Output() << source->Output();

    // The operator acknowledges H3; the source's Acked event names him.
    ASSERT_EQ(host->Ask("set AllowUserToAck -1").back(), "ok");
    ASSERT_EQ(host->Ask("select H3").back(), "ok");
    ASSERT_EQ(host->Ask("key F9").back(), "ok");
    ASSERT_FALSE(host->WaitForRow([](const std::vector<std::string>& r) {
                         return r.size() == 2 && r[1] == "H3" && r[0] == "2";
                     }).empty())
        << host->Output();

    ASSERT_EQ(host->Ask("history H - " + first.Text() + " " + today.Text()).back(), "ok") << host->Output();
    ASSERT_TRUE(WaitForView("history")) << host->Output();
    std::vector<std::vector<std::string>> rows = host->Rows();
    std::vector<std::string> seen;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 4u) << "the columns: Reason, Time, UserName, Tag";
        // The acknowledgement is stamped when it happened: only its day is known here.
        const std::string time = r[0] == "Kvitterades" && r[1].rfind(today.Text(), 0) == 0 ? "today" : r[1];
        seen.push_back(r[3] + " " + r[0] + " " + time + " " + r[2]);
    }
    const std::vector<std::string> expected = {
        "H2 Uppstod " + first.Text() + " 00:30:00 ",
        "H2 \xC3\x85tergick " + first.Text() + " 00:45:00 ",
        "H3 Uppstod " + today.Text() + " 23:30:00 ",
        "H3 Kvitterades today e2e-operator",
    };
    EXPECT_EQ(seen, expected) << host->Output();
    std::vector<std::string> panels = host->Ask("panels");
    ASSERT_GE(panels.size(), 2u);
    EXPECT_EQ(panels[1], "panel 2 Historik (4 h\xC3\xA4ndelser)");

    // A double-click goes back to the alarm list and clears panel 2.
    ASSERT_EQ(host->Ask("key Ctrl+A").back(), "ok");
    ASSERT_EQ(host->Ask("doubleclick 0").back(), "ok");
    ASSERT_TRUE(WaitForView("alarms"));
    EXPECT_EQ(host->Ask("panels")[1], "panel 2 ");

    // The alarm's statistics: one activation today, counted over the last day.
    ASSERT_EQ(host->Ask("select H3").back(), "ok");
    ASSERT_EQ(host->Ask("statistics 0").back(), "ok");
    ASSERT_TRUE(WaitForView("statistics")) << host->Output();
    rows = host->Rows();
    ASSERT_EQ(rows.size(), 1u) << host->Output();
    EXPECT_EQ(rows[0], (std::vector<std::string>{"H3", "    1", "    1"}));
    EXPECT_EQ(host->Ask("panels")[1], "panel 2 Statistik (1 taggar)");
}

// SmallView against the real server: the server knows it as a SmallView client (kind 4), it
// lists the alarms that are not normal with the newest activation on top, follows the
// source's changes, and its menu's commands reach the source for the rows selected when the
// menu opened (the disable asks for a reason in a dialog that takes the focus first).
TEST_F(ListViewHostTest, SmallViewListsNewestFirstAndItsMenuCommandsReachTheSource) {
    WriteFile(installation.Data("AlarmListView.ini"),
              "[General]\nColumns=Tag\nSmallViewColumns=StateIcon,Tag,OnTimeStamp,AckedBy\n"
              "RequireDisableComment=-1\n[Disabled]\n5=5 sekunder\n");
    host = std::make_unique<Host>(installation.Folder(), clientPort, std::vector<std::string>{"--small"});
    auto active = [](const std::vector<std::string>& r) { return r.size() == 4 && r[0] == "1"; };
    std::vector<std::string> first = host->WaitForRow(active);
    ASSERT_FALSE(first.empty()) << "no alarm became active\n" << host->Output();
    EXPECT_TRUE(server->WaitForOutput("is an Klaxora SmallView client", kTimeoutMs)) << server->Output();
    EXPECT_EQ(host->Ask("call GetAlarmProperty 0 102").back(), "result -1") << "session up";
    EXPECT_EQ(host->Ask("panels").back(), "error this control has no status bar");
    EXPECT_EQ(host->Ask("menu 201").back(), "error no command 201");

    // Live changes arrive; the newest activation is on top and no normal alarm is listed.
    // (A row's cells change as its packet arrives, its place at the next tick: a listing
    // taken between the two is asked for again.)
    const std::string before = host->Output();
    EXPECT_TRUE(testing_support::Eventually(
        [&] { return host->Output().find("event AlarmStateChange", before.size()) != std::string::npos; },
        3 * kTimeoutMs, 100))
        << host->Output();
    auto inOrder = [](const std::vector<std::vector<std::string>>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].size() != 4 || rows[i][0] == "0") return false;
            if (i + 1 < rows.size() && rows[i + 1].size() == 4 && rows[i][2] < rows[i + 1][2]) return false;
        }
        return true;
    };
    bool sorted = false;
    for (int attempt = 0; attempt < 10 && !sorted; ++attempt) sorted = inOrder(host->Rows());
    EXPECT_TRUE(sorted) << host->Output();

    // Acknowledge and disable from the menu, each for the row selected as the menu opened.
    // The alarm may leave the list as the source moves on, so the model is asked directly.
    ASSERT_EQ(host->Ask("set AllowUserToAck -1").back(), "ok");
    ASSERT_EQ(host->Ask("set AllowUserToBlock -1").back(), "ok");
    auto selectHandle = [&](const std::vector<std::string>& row) {
        EXPECT_EQ(host->Ask("select " + row[1]).back(), "ok");
        std::string answer = host->Ask("call GetAlarmProperty 0 106").back();
        return answer.rfind("result ", 0) == 0 ? answer.substr(7) : std::string("-1");
    };
    auto waitForField = [&](const std::string& handle, int key, const std::string& value) {
        const std::string ask = "call GetAlarmProperty " + handle + " " + std::to_string(key);
        for (int i = 0; i < 100; ++i) {
            if (host->Ask(ask).back() == "result " + value) return true;
            host->Ask("wait 100");
        }
        return false;
    };
    std::vector<std::string> target = host->WaitForRow(active);
    ASSERT_FALSE(target.empty()) << host->Output();
    std::string handle = selectHandle(target);
    ASSERT_NE(handle, "-1") << host->Output();
    ASSERT_EQ(host->Ask("menu 10000").back(), "ok");
    EXPECT_TRUE(waitForField(handle, 10, "e2e-operator")) << "the acknowledge reached the source\n" << host->Output();

    std::vector<std::string> toDisable = host->WaitForRow([](const std::vector<std::string>& r) {
        return r.size() == 4 && r[0] != "4";
    });
    ASSERT_FALSE(toDisable.empty()) << host->Output();
    handle = selectHandle(toDisable);
    ASSERT_NE(handle, "-1") << host->Output();
    ASSERT_EQ(host->Ask("menu 10100").back(), "ok");
    std::vector<std::string> dialog = host->Ask("dialog");
    ASSERT_GE(dialog.size(), 2u) << host->Output();
    EXPECT_EQ(dialog[0], "dialog ListView_DisableComment Blockera larm - kommentar");
    ASSERT_EQ(host->Ask("dialog Pump in service").back(), "ok");
    ASSERT_EQ(host->Ask("dialog-button Blockera").back(), "ok");
    EXPECT_TRUE(waitForField(handle, 0, "4")) << "the source reports the disable\n" << host->Output();
}

}  // namespace
