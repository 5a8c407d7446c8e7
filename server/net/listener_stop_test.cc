// A stop of the alarm threads (Esc, a stop signal, a switch to standby) while clients and
// Alarm Sources keep connecting. A connection that slips into the lists after the stop has
// closed them keeps its thread blocked in a receive nobody wakes, and the stop then waits
// for that thread for ever.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "server/net/client_connection.h"
#include "server/net/source_connection.h"
#include "tests/support/server_fixture.h"

namespace {

using heraldon::CHeraldon;
using testing_support::InProcessServer;

struct Link {
    const char* what;
    void (*admit)(CHeraldon&, platform::net::Socket);
    size_t (*connections)(CHeraldon&);
};

const Link kLinks[] = {
    {"client", [](CHeraldon& s, platform::net::Socket accepted) {
         heraldon::AdmitClientConnection(s.Links(), std::move(accepted));
     },
     [](CHeraldon& s) { return s.ClientConnections().size(); }},
    {"Alarm Source", [](CHeraldon& s, platform::net::Socket accepted) {
         heraldon::AdmitSourceConnection(s.Links(), std::move(accepted));
     },
     [](CHeraldon& s) { return s.SourceConnections().size(); }},
};

// The listener hands over what it accepted just before the stop shut it down, but only
// once the stop has closed every connection it found: the connection must be closed at
// once and get no thread.
TEST(StopWhileConnecting, ConnectionHandedOverAfterTheStopIsClosedAndGetsNoThread) {
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.what);
        InProcessServer server;
        ASSERT_TRUE(server.Started());
        server.Server().SetActive(false);
        server.Advance(100);
        ASSERT_FALSE(server.Server().AlarmThreadsRunning());

        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        platform::net::Socket peer(ends[1]);
        link.admit(server.Server(), platform::net::Socket(ends[0]));

        char byte = 0;
        EXPECT_EQ(peer.ReceiveFor(&byte, 1, 500), 0) << "the connection was not closed";
        EXPECT_EQ(server.Server().AlarmThreadCounter().Count(), 0);
        {
            std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
            EXPECT_EQ(link.connections(server.Server()), 0u);
        }
        // Lets a thread that should never have started end, so the test itself ends.
        peer.Close();
        EXPECT_TRUE(InProcessServer::Eventually(
            [&] { return server.Server().AlarmThreadCounter().Count() == 0; }));
    }
}

// Clients and sources connect in a tight loop, and some stay connected, while the server
// goes to standby and back again and again. Every stop must end; one that does not ends
// the test run with a message rather than hanging it.
TEST(StopWhileConnecting, EveryStopEndsWhileClientsAndSourcesKeepConnecting) {
    InProcessServer server;
    ASSERT_TRUE(server.Started());
    std::atomic<uint16_t> clientPort{0}, sourcePort{0};
    std::atomic<bool> done{false};
    auto connector = [&](std::atomic<uint16_t>& port) {
        std::deque<platform::net::Socket> open;
        while (!done.load()) {
            uint16_t p = port.load();
            if (p == 0) {
                platform::clock::SleepMs(1);
                continue;
            }
            platform::net::Socket s = platform::net::Connect("127.0.0.1", p, 200);
            if (!s.IsOpen()) continue;
            open.push_back(std::move(s));
            if (open.size() > 8) open.pop_front();
        }
    };
    std::vector<std::thread> connectors;
    connectors.emplace_back(connector, std::ref(clientPort));
    connectors.emplace_back(connector, std::ref(clientPort));
    connectors.emplace_back(connector, std::ref(sourcePort));
    connectors.emplace_back(connector, std::ref(sourcePort));

    for (int cycle = 0; cycle < 12; ++cycle) {
        server.Server().SetActive(true);
        server.Advance(100);
        clientPort.store(server.ClientPort());
        sourcePort.store(server.SourcePort());
        platform::clock::SleepMs(10 + cycle % 7);

        server.Server().SetActive(false);
        std::atomic<bool> stopped{false};
        std::thread stop([&] {
            server.Advance(100);
            stopped.store(true);
        });
        if (!InProcessServer::Eventually([&] { return stopped.load(); }, 10000)) {
            std::fprintf(stderr, "the stop of cycle %d did not end within 10 s\n", cycle);
            std::abort();
        }
        stop.join();
        ASSERT_EQ(server.Server().AlarmThreadCounter().Count(), 0) << "cycle " << cycle;
        clientPort.store(0);
        sourcePort.store(0);
    }
    done.store(true);
    for (std::thread& t : connectors) t.join();
}

}  // namespace
