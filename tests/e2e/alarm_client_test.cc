// The Alarm component's core against the real Heraldon and a simulated Alarm Source, over
// loopback: the whole session (welcome, settings files, list, live changes, keepalives),
// the session lost when the server goes, and the control carrying on with a second server.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/core/alarm_session.h"
#include "client/core/socket_tcp_client.h"
#include "tests/e2e/heraldon_fixture.h"
#include "tests/support/free_ports.h"

namespace {

using namespace alarmcore;
using testing_support::ChildProcess;
using testing_support::FreePorts;
using testing_support::HeraldonInstallation;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 10000;
// The control waits 10 s without a connection before it tries again.
constexpr int kReconnectTimeoutMs = ServerConnection::kReconnectMs + kTimeoutMs;

// A server with fixed ports (so that a second one can take the first one's place), its
// settings files, and one simulated source.
class PlantServer {
public:
    PlantServer(uint16_t clientPort, const std::string& sourceName, const std::string& categoryText)
        : installation_("", "[AlarmSource_" + sourceName + "]\n"), sourceName_(sourceName) {
        std::vector<uint16_t> ports = FreePorts(2);
        sourcePort_ = ports[0];
        WriteFile(installation_.Folder("Heraldon.ini"),
                  "[General]\nDataPath=data\nAlarmSourcePort=" + std::to_string(sourcePort_) +
                      "\nClientListenPort=" + std::to_string(clientPort) +
                      "\nTesselListenPort=" + std::to_string(ports[1]) +
                      "\nClientKeepAliveInterval=300\nClientKeepAliveTimeout=1500\n");
        std::filesystem::create_directories(installation_.Data());
        // Written on Linux: LF line ends, blanks around "=".
        WriteFile(installation_.Data("AlarmListView.ini"),
                  "[General]\nViewOnMilliseconds = -1\n[Category]\n1 = " + categoryText + "\n2 = " +
                      categoryText + "\n3 = " + categoryText + "\n");
    }

    void Start() {
        server_ = installation_.Start();
        ASSERT_TRUE(server_->WaitForOutput("Press ESC key to exit", kTimeoutMs)) << server_->Output();
        // Twenty tags of categories 1 to 3, changing a few times a second.
        source_ = std::make_unique<ChildProcess>(
            SOURCE_SIM_BINARY,
            std::vector<std::string>{"--name", sourceName_, "--port", std::to_string(sourcePort_), "--generate",
                                     "20", "--rate", "20", "--seed", "7", "--quiet"},
            installation_.Folder());
    }

    void Stop() {
        source_.reset();
        server_->Write("\x1b");
        EXPECT_EQ(server_->WaitForExit(kTimeoutMs), 0);
    }

    std::string Output() { return server_ != nullptr ? server_->Output() : ""; }

private:
    HeraldonInstallation installation_;
    std::string sourceName_;
    uint16_t sourcePort_ = 0;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> source_;
};

struct Observer : IConnectionObserver {
    void OnListComplete() override { ++lists; }
    void OnAlarmStatus(cAlarm&) override { ++statusUpdates; }
    void OnModelCleared() override { ++clears; }
    void OnKeepAliveFailure(const std::string&) override { ++keepAliveFailures; }
    int lists = 0, statusUpdates = 0, clears = 0, keepAliveFailures = 0;
};

// One ListView's core on real sockets.
struct Control {
    SocketTcpClient c0, c1;
    Observer observer;
    AlarmSession session{ControlKind::ListView, c0, c1, observer};
    SocketDriver driver{session.connection, c0, c1};

    Control(const std::string& address, uint16_t port) {
        session.connection.SetUserName("e2e");
        session.connection.SetServerAddress(address);
        session.connection.SetServerPort(port);
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
        return driver.RunUntil(done, timeoutMs);
    }
    const cAlarmSource* Source(const std::string& name) {
        for (const cAlarmSource& s : session.model.Sources()) {
            if (s.m_Name == name) return &s;
        }
        return nullptr;
    }
};

TEST(AlarmClientSession, WelcomeFilesListLiveChangesAndTheLostSession) {
    const uint16_t clientPort = FreePorts(1)[0];
    PlantServer server(clientPort, "Plant", "Pumpar");
    server.Start();
    Control control("127.0.0.1", clientPort);

    // The source is up and has reported alarms: a list with alarms in it.
    ASSERT_TRUE(control.RunUntil([&] {
        const cAlarmSource* plant = control.Source("Plant");
        return plant != nullptr && plant->m_UpAndRunning;
    })) << server.Output();
    ASSERT_TRUE(control.RunUntil([&] { return control.session.connection.SessionEstablished(); }));
    EXPECT_EQ(control.session.connection.KeepAliveInterval(), 300);
    EXPECT_EQ(control.session.texts.Get("Category", "1", ""), "Pumpar");
    ASSERT_TRUE(control.RunUntil([&] { return control.observer.lists > 0; }));

    // Live changes arrive and keep the model as the server has it.
    ASSERT_TRUE(control.RunUntil([&] {
        return control.observer.statusUpdates >= 10 && control.session.model.Size() > 0;
    })) << server.Output();
    const cAlarm& first = control.session.model.At(0);
    EXPECT_EQ(first.m_AlarmSourceIndex, 1);
    EXPECT_EQ(first.m_CategoryAsText, "Pumpar");
    EXPECT_EQ(control.session.GetAlarmProperty(first.m_Handle, 5), first.m_Tag);

    // Keepalives both ways: the server closes a silent client after 1.5 s, and the control
    // reports a server silent for 5 x 300 + 20 ms.
    control.driver.RunFor(3000);
    EXPECT_TRUE(control.session.connection.SessionEstablished());
    EXPECT_EQ(control.observer.keepAliveFailures, 0);
    EXPECT_EQ(control.session.GetAlarmProperty(0, 102), "-1");
    EXPECT_EQ(control.session.GetAlarmProperty(0, 103), "1");

    // The server goes: within a half-second step the model is empty.
    server.Stop();
    ASSERT_TRUE(control.RunUntil([&] {
        return control.session.model.Size() == 0 && control.session.model.Sources().empty();
    }, 2000));
    EXPECT_EQ(control.session.GetAlarmProperty(0, 102), "0");
    EXPECT_EQ(control.session.GetAlarmProperty(0, 103), "0");
    EXPECT_EQ(control.session.connection.StatusText(),
              "Disconnected from 127.0.0.1:" + std::to_string(clientPort));
}

// alarm-cli reads the server through the same core: its list holds what the control's
// model holds, and a command comes back as the alarm's new state.
TEST(AlarmClientSession, AlarmCliSeesWhatTheControlSees) {
    const uint16_t clientPort = FreePorts(1)[0];
    PlantServer server(clientPort, "Plant", "Pumpar");
    server.Start();
    Control control("127.0.0.1", clientPort);
    ASSERT_TRUE(control.RunUntil([&] {
        const cAlarmSource* plant = control.Source("Plant");
        return plant != nullptr && plant->m_UpAndRunning && control.observer.lists > 0;
    })) << server.Output();

    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--port", std::to_string(clientPort), "--user", "cli", "--timeout", "5"};
        all.insert(all.end(), args.begin(), args.end());
        ChildProcess cli(ALARM_CLI_BINARY, all, "/");
        EXPECT_EQ(cli.WaitForExit(kTimeoutMs), 0) << cli.Output();
        return cli.Output();
    };
    const std::string sources = run({"sources"});
    EXPECT_NE(sources.find("Plant"), std::string::npos) << sources;
    const std::string list = run({"list", "--all", "--csv"});
    size_t lines = 0;
    for (size_t at = list.find("TAG0"); at != std::string::npos; at = list.find("TAG0", at + 1)) ++lines;
    EXPECT_EQ(lines, 20u) << list;

    // Disable the first tag for good; the control sees the change the command caused.
    const size_t tagAt = list.find("TAG0");
    const std::string tag = list.substr(tagAt, list.find(',', tagAt) - tagAt);
    const std::string disabled = run({"disable", tag});
    EXPECT_NE(disabled.find("-> Disabled"), std::string::npos) << disabled;
    ASSERT_TRUE(control.RunUntil([&] {
        for (size_t i = 0; i < control.session.model.Size(); ++i) {
            const cAlarm& a = control.session.model.At(i);
            if (a.m_Tag == tag) return a.GetState() == State_Disabled && a.m_LastDisabledBy == "cli";
        }
        return false;
    }));
    server.Stop();
}

TEST(AlarmClientSession, CarriesOnWithTheSecondServer) {
    const uint16_t clientPort = FreePorts(1)[0];
    PlantServer first(clientPort, "Plant", "Pumpar");
    first.Start();
    // Both addresses reach the first server (it listens on every local address); when it
    // goes, the second one takes its port.
    Control control("127.0.0.1, 127.0.0.2", clientPort);
    ASSERT_TRUE(control.RunUntil([&] {
        return control.observer.lists > 0 && control.Source("Plant") != nullptr;
    })) << first.Output();
    first.Stop();

    PlantServer second(clientPort, "Line2", "Ventiler");
    second.Start();
    ASSERT_TRUE(control.RunUntil([&] {
        const cAlarmSource* line = control.Source("Line2");
        return line != nullptr && line->m_UpAndRunning && control.session.connection.SessionEstablished() &&
               control.observer.lists > 1;
    }, kReconnectTimeoutMs)) << second.Output();
    EXPECT_EQ(control.Source("Plant"), nullptr);
    EXPECT_EQ(control.session.texts.Get("Category", "1", ""), "Ventiler");
    for (size_t i = 0; i < control.session.model.Size(); ++i) {
        EXPECT_EQ(control.session.model.At(i).m_CategoryAsText, "Ventiler");
    }
    second.Stop();
}

}  // namespace
