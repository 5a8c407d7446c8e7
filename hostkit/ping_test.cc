#include "hostkit/ping.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iostream>
#include <string>

#include "tests/support/eventually.h"

namespace hostkit {
namespace {

// Waits for the task to end and fetches its result. The bound is far beyond every time-out
// here, so only a ping that does not end fails, never a slow one.
std::string ResultOf(TaskTable& table, int task) {
    EXPECT_TRUE(testing_support::Eventually([&] { return table.IsActive(task) == 0; }, 30000, 5))
        << "the ping did not end";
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
    std::string result = ResultOf(table, task);
    if (AvailableEchoSocket() == EchoSocket::None) {
        EXPECT_EQ(result, "-2");
        GTEST_SKIP() << NoSocketReason() << "; the ping gave \"-2\" as it should";
    }
    EXPECT_EQ(result, "1");
}

// 192.0.2.1 (TEST-NET-1) and 198.51.100.1 (TEST-NET-2) are addresses nothing should
// answer; a time-out of 0 or less waits one second (PingTimeoutMs above), and the ping
// must then end with "0". Some sandboxes make 192.0.2.1 their own gateway, which does
// answer: there only the end of the wait is checked, and the test says so.
TEST(Ping, AnAddressThatNeverAnswersGivesZeroWithinTheTimeOut) {
    TaskTable table;
    int gateway = StartPing(table, "192.0.2.1", 0);
    int silent = StartPing(table, "198.51.100.1", -1);
    ASSERT_GE(gateway, 0);
    ASSERT_GE(silent, 0);
    std::string fromGateway = ResultOf(table, gateway);
    std::string fromSilent = ResultOf(table, silent);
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
        EXPECT_EQ(ResultOf(table, task), "-2") << host;
    }
}

TEST(Ping, NoFreeSlotGivesMinusOne) {
    TaskTable table;
    for (int i = 0; i < TaskTable::kSlots; ++i) ASSERT_TRUE(table.Take("x"));
    EXPECT_EQ(StartPing(table, "127.0.0.1", 1), -1);
}

}  // namespace
}  // namespace hostkit
