// The redundant pair as the README runs it: the shipped config/pair files (ports made free)
// on 127.0.0.1 and 127.0.0.2 with the same ports, and source-sim, alarm-cli watch and
// feed-tail given both addresses. The primary stops; the source, the list and the feed carry
// on at the secondary.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "tests/e2e/heraldon_fixture.h"

namespace {

using testing_support::ChildProcess;
using testing_support::HeraldonInstallation;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr int kTimeoutMs = 15000;
// alarm-cli connects again as the control does: 10 s after the last connection closed.
constexpr int kClientTakeoverMs = 30000;
const std::string kPair = "127.0.0.1,127.0.0.2";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool Eventually(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// What a child printed after the first occurrence of marker (empty while it has not).
std::string After(ChildProcess& child, const std::string& marker) {
    std::string out = child.Output();
    size_t at = out.find(marker);
    return at == std::string::npos ? std::string() : out.substr(at + marker.size());
}

struct Ports {
    std::string source, client, feed, link;
};

Ports FreePorts() {
    // Held together so that none repeats; a listener on every address keeps each port free
    // on both loopback addresses.
    std::vector<platform::net::Socket> held;
    std::vector<std::string> numbers;
    for (int i = 0; i < 4; ++i) {
        held.push_back(platform::net::Listen(0));
        numbers.push_back(std::to_string(platform::net::LocalPort(held.back())));
    }
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// One server of the pair: its shipped file with the test's ports in place of the shipped ones.
class PairServer {
public:
    PairServer(const char* file, const Ports& p) : installation_("", "[AlarmSource_Line1]\n") {
        std::string ini = ReadFile(std::string(KLAXORA_SOURCE_DIR) + "/config/pair/" + file);
        ini = Replace(Replace(Replace(Replace(ini, "49876", p.source), "49877", p.client), "49878", p.feed),
                      "49879", p.link);
        WriteFile(installation_.Folder("Heraldon.ini"), ini);
    }
    ChildProcess& Start() {
        process_ = installation_.Start();
        return *process_;
    }
    ChildProcess& Process() { return *process_; }
    std::string Output() { return process_->Output(); }

private:
    HeraldonInstallation installation_;
    std::unique_ptr<ChildProcess> process_;
};

std::unique_ptr<ChildProcess> Tool(const char* binary, std::vector<std::string> args) {
    return std::make_unique<ChildProcess>(binary, args, "/");
}

TEST(PairOnOneMachine, SourceListAndFeedCarryOnAtTheSecondaryWhenThePrimaryStops) {
    const Ports p = FreePorts();
    PairServer primary("primary.ini", p), secondary("secondary.ini", p);
    primary.Start();
    ASSERT_TRUE(primary.Process().WaitForOutput("We are the active server", kTimeoutMs)) << primary.Output();
    ASSERT_TRUE(primary.Process().WaitForOutput("Listening on 127.0.0.1 only", kTimeoutMs)) << primary.Output();
    secondary.Start();
    // Same ports on the other address: the standby's link listener is up beside the primary's.
    ASSERT_TRUE(secondary.Process().WaitForOutput("We are the standby server", kTimeoutMs)) << secondary.Output();
    ASSERT_TRUE(primary.Process().WaitForOutput("Connected to Redundant Server", kTimeoutMs)) << primary.Output();
    EXPECT_EQ(secondary.Output().find("Couldn't bind"), std::string::npos) << secondary.Output();

    auto source = Tool(SOURCE_SIM_BINARY, {"--name", "Line1", "--host", kPair, "--port", p.source, "--generate",
                                           "5", "--rate", "5", "--seed", "3"});
    ASSERT_TRUE(source->WaitForOutput("connected to 127.0.0.1:" + p.source, kTimeoutMs)) << source->Output();
    ASSERT_TRUE(source->WaitForOutput("refresh requested", kTimeoutMs)) << source->Output();
    auto watch = Tool(ALARM_CLI_BINARY, {"watch", "--host", kPair, "--port", p.client});
    ASSERT_TRUE(watch->WaitForOutput("TAG0", kTimeoutMs)) << watch->Output();
    auto feed = Tool(FEED_TAIL_BINARY, {"--host", kPair, "--port", p.feed});
    ASSERT_TRUE(feed->WaitForOutput("connected to 127.0.0.1:" + p.feed, kTimeoutMs)) << feed->Output();
    ASSERT_TRUE(feed->WaitForOutput("TAG0", kTimeoutMs)) << feed->Output();

    primary.Process().Signal(SIGTERM);
    EXPECT_EQ(primary.Process().WaitForExit(kTimeoutMs), 0) << primary.Output();
    ASSERT_TRUE(secondary.Process().WaitForOutput("We are the active server", kTimeoutMs)) << secondary.Output();

    // Each tool finds the secondary and goes on with what the source does there.
    const std::string source2 = "connected to 127.0.0.2:" + p.source;
    EXPECT_TRUE(Eventually([&] { return After(*source, source2).find("refresh requested") != std::string::npos; },
                           kTimeoutMs))
        << source->Output();
    const std::string feed2 = "connected to 127.0.0.2:" + p.feed;
    EXPECT_TRUE(Eventually([&] { return After(*feed, feed2).find("TAG0") != std::string::npos; }, kTimeoutMs))
        << feed->Output();
    const std::string watch2 = "alarm-cli: connected to 127.0.0.2:" + p.client;
    EXPECT_TRUE(
        Eventually([&] { return After(*watch, watch2).find("TAG0") != std::string::npos; }, kClientTakeoverMs))
        << watch->Output();
    EXPECT_NE(watch->Output().find("alarm-cli: connection to 127.0.0.1:" + p.client + " lost"), std::string::npos)
        << watch->Output();
    // The source's alarms are current at the secondary too: a one-shot command finds the
    // active server of the two.
    auto list = Tool(ALARM_CLI_BINARY, {"list", "--all", "--host", kPair, "--port", p.client});
    EXPECT_EQ(list->WaitForExit(kTimeoutMs), 0) << list->Output();
    EXPECT_NE(list->Output().find("TAG00005"), std::string::npos) << list->Output();

    for (auto* tool : {source.get(), watch.get(), feed.get()}) {
        tool->Signal(SIGTERM);
        EXPECT_EQ(tool->WaitForExit(kTimeoutMs), 0) << tool->Output();
    }
    secondary.Process().Write("\x1b");
    EXPECT_EQ(secondary.Process().WaitForExit(kTimeoutMs), 0) << secondary.Output();
}

// A restriction that cannot be applied must not quietly open every address.
TEST(PairOnOneMachine, ListenAddressThatIsNoIPv4AddressEndsStartUp) {
    for (const char* address : {"localhost", "127.0.0.300", "::1"}) {
        HeraldonInstallation installation(std::string("ListenAddress=") + address + "\n");
        auto server = installation.Start();
        EXPECT_NE(server->WaitForExit(kTimeoutMs), 0) << address;
        EXPECT_NE(installation.LogText().find(std::string("ListenAddress '") + address +
                                              "' is not an IPv4 address - exiting application"),
                  std::string::npos)
            << installation.LogText();
    }
}

}  // namespace
