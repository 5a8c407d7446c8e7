#include "hostkit/ping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace hostkit {
namespace {

using Clock = std::chrono::steady_clock;

// Waits (bounded) for the task to end and fetches its result.
std::string ResultOf(TaskTable& table, int task, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (table.IsActive(task) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(table.IsActive(task), 0) << "the ping did not end within its time-out";
    return table.Fetch(task).value_or("?");
}

const char* NoSocketReason() {
    return "no ICMP socket can be opened here (datagram ICMP needs the group in "
           "net.ipv4.ping_group_range, a raw socket needs root or CAP_NET_RAW)";
}

TEST(Ping, TheTimeOutIsAtLeastOneSecondAndNeverOverflows) {
    EXPECT_EQ(PingTimeoutMs(0), 1000);
    EXPECT_EQ(PingTimeoutMs(-5), 1000);
    EXPECT_EQ(PingTimeoutMs(INT_MIN), 1000);
    EXPECT_EQ(PingTimeoutMs(3), 3000);
    EXPECT_EQ(PingTimeoutMs(INT_MAX), int64_t{INT_MAX} * 1000);
}

TEST(Ping, TheEchoCarriesItsFiftyNineCharacters) {
    EXPECT_EQ(std::strlen(kEchoPayload), 59u);
    EXPECT_EQ(std::string(kEchoPayload, 20), "Scadix for Windows  ");
    EXPECT_EQ(std::string(kEchoPayload + 40), "Scadix for Windows ");
}

TEST(Ping, TheLoopbackAddressAnswers) {
    TaskTable table;
    int task = StartPing(table, "127.0.0.1", 1);
    ASSERT_GE(task, 0);
    std::string result = ResultOf(table, task, std::chrono::seconds(5));
    if (AvailableEchoSocket() == EchoSocket::None) {
        EXPECT_EQ(result, "-2");
        GTEST_SKIP() << NoSocketReason() << "; the ping gave \"-2\" as it should";
    }
    EXPECT_EQ(result, "1");
}

// 192.0.2.1 (TEST-NET-1) and 198.51.100.1 (TEST-NET-2) are addresses nothing should
// answer; a time-out of 0 waits one second at most. Some sandboxes make 192.0.2.1 their
// own gateway, which does answer: there only the bound on the wait is checked, and the
// test says so.
TEST(Ping, AnAddressThatNeverAnswersGivesZeroWithinTheTimeOut) {
    TaskTable table;
    auto start = Clock::now();
    int gateway = StartPing(table, "192.0.2.1", 0);
    int silent = StartPing(table, "198.51.100.1", -1);
    ASSERT_GE(gateway, 0);
    ASSERT_GE(silent, 0);
    std::string fromGateway = ResultOf(table, gateway, std::chrono::seconds(3));
    std::string fromSilent = ResultOf(table, silent, std::chrono::seconds(3));
    // One second and some slack for a busy machine; far from any other time-out.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    if (AvailableEchoSocket() == EchoSocket::None) {
        EXPECT_EQ(fromGateway, "-2");
        EXPECT_EQ(fromSilent, "-2");
        GTEST_SKIP() << NoSocketReason() << "; both pings gave \"-2\" as they should";
    }
    EXPECT_EQ(fromSilent, "0");
    if (fromGateway == "1") {
        std::cout << "192.0.2.1 answered: it is this machine's gateway, so only the wait was checked\n";
    } else {
        EXPECT_EQ(fromGateway, "0");
    }
}

TEST(Ping, AHostThatDoesNotResolveGivesMinusTwo) {
    TaskTable table;
    for (const char* host : {"no-such-host.invalid", ""}) {
        int task = StartPing(table, host, 1);
        ASSERT_GE(task, 0);
        EXPECT_EQ(ResultOf(table, task, std::chrono::seconds(10)), "-2") << host;
    }
}

TEST(Ping, NoFreeSlotGivesMinusOne) {
    TaskTable table;
    for (int i = 0; i < TaskTable::kSlots; ++i) ASSERT_TRUE(table.Take("x"));
    EXPECT_EQ(StartPing(table, "127.0.0.1", 1), -1);
}

}  // namespace
}  // namespace hostkit
