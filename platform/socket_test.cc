/*
 * Exercises the socket layer over loopback. Listeners use port 0 and LocalPort for free ports, and
 * Connect and Accept pairs carry bytes. Other tests cover Shutdown waking a thread blocked in
 * accept or receive (seen through /proc), sends to a vanished peer, port reuse after TIME_WAIT,
 * failed connects and WaitReadable. The process-wide listen address is set by the last group,
 * whose tests hold a ListenAddressGuard so that later tests listen on every address again.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/eventually.h"

namespace {

using platform::net::Socket;
using testing_support::Eventually;

TEST(Socket, ListenerOnPortZeroAcceptsAndCarriesBytesBothWays) {
    Socket listener = platform::net::Listen(0);
    ASSERT_TRUE(listener.IsOpen());
    uint16_t port = platform::net::LocalPort(listener);
    ASSERT_NE(port, 0);

    // Connect returns once the kernel has queued the connection on the listener, so the Accept
    // after it does not block.
    Socket client = platform::net::Connect("127.0.0.1", port, 2000);
    ASSERT_TRUE(client.IsOpen());
    Socket server = platform::net::Accept(listener);
    ASSERT_TRUE(server.IsOpen());
    // rfind at position 0 is a prefix test, because the peer's port is chosen by the system.
    EXPECT_EQ(server.PeerText().rfind("127.0.0.1:", 0), 0u);

    ASSERT_TRUE(client.SendAll("ping", 4));
    char buffer[8] = {};
    ASSERT_EQ(server.ReceiveFor(buffer, sizeof buffer, 2000), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
}

// Whether a thread of this process is blocked in the system call: while it waits, the
// kernel gives the call's number first in /proc/self/task/<tid>/syscall ("running" else).
bool BlockedIn(pid_t thread, long call) {
    // A running thread's line starts with "running", so reading a number fails and the function
    // returns false.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && number == call;
}

TEST(Socket, ShutdownFromAnotherThreadWakesBlockedAcceptAndReceive) {
    // thread holds the kernel thread id for BlockedIn, and returned holds whether the call came
    // back; both are atomic because the test thread polls them.
    struct Blocked {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> returned{false};
    };
    Socket listener = platform::net::Listen(0);
    ASSERT_TRUE(listener.IsOpen());
    const uint16_t port = platform::net::LocalPort(listener);
    Blocked accepting;
    std::thread acceptor([&] {
        accepting.thread = ::gettid();
        EXPECT_FALSE(platform::net::Accept(listener).IsOpen());
        accepting.returned = true;
    });
    // Shutdown proves something only once the thread is already inside accept4, not still on its
    // way to it.
    EXPECT_TRUE(Eventually([&] { return BlockedIn(accepting.thread, SYS_accept4); }, 10000))
        << "the accept never blocked";
    listener.Shutdown();
    EXPECT_TRUE(Eventually([&] { return accepting.returned.load(); }, 10000)) << "the accept stayed blocked";
    // Ends the accept if the shutdown did not (the test has failed then), so nothing hangs.
    Socket rescue;
    // The rescue connection completes the blocked accept, so join can return.
    if (!accepting.returned) rescue = platform::net::Connect("127.0.0.1", port, 2000);
    acceptor.join();

    Socket other = platform::net::Listen(0);
    Socket client = platform::net::Connect("127.0.0.1", platform::net::LocalPort(other), 2000);
    Socket server = platform::net::Accept(other);
    ASSERT_TRUE(server.IsOpen());
    Blocked receiving;
    std::thread reader([&] {
        receiving.thread = ::gettid();
        char c;
        // A receive ended by Shutdown must report 0, the same as end of stream.
        EXPECT_EQ(server.Receive(&c, 1), 0);
        receiving.returned = true;
    });
    EXPECT_TRUE(Eventually([&] { return BlockedIn(receiving.thread, SYS_recvfrom); }, 10000))
        << "the receive never blocked";
    server.Shutdown();
    EXPECT_TRUE(Eventually([&] { return receiving.returned.load(); }, 10000)) << "the receive stayed blocked";
    // Closing the client ends the blocked receive with end of stream, so join can return.
    if (!receiving.returned) client.Close();
    reader.join();
}

TEST(Socket, SendToAVanishedPeerFailsWithoutKillingTheProcess) {
    platform::net::IgnoreSigpipe();
    Socket listener = platform::net::Listen(0);
    Socket client = platform::net::Connect("127.0.0.1", platform::net::LocalPort(listener), 2000);
    {
        Socket server = platform::net::Accept(listener);
    }
    std::string block(1 << 16, 'x');
    bool failed = false;
    // An early send can still land in socket buffers. Once the closed end answers with a reset, a
    // later send fails, and 100 rounds of 64 KiB bound the loop. The test reaches its check only
    // because SIGPIPE is ignored.
    for (int i = 0; i < 100 && !failed; ++i) failed = !client.SendAll(block.data(), block.size());
    EXPECT_TRUE(failed);
}

TEST(Socket, ARestartedListenerGetsItsPortBackAtOnce) {
    uint16_t port;
    {
        Socket listener = platform::net::Listen(0);
        port = platform::net::LocalPort(listener);
        Socket client = platform::net::Connect("127.0.0.1", port, 2000);
        Socket server = platform::net::Accept(listener);
        // Closing the server side first leaves the TIME_WAIT state on the listener's port.
        server.Close();  // the server side closes first and keeps TIME_WAIT
    }
    // The same port binds at once only because Listen sets SO_REUSEADDR.
    EXPECT_TRUE(platform::net::Listen(port).IsOpen());
}

TEST(Socket, ConnectToAClosedPortFails) {
    uint16_t port;
    {
        // The listener is destroyed when the block ends, so nothing listens on the port any
        // longer.
        Socket listener = platform::net::Listen(0);
        port = platform::net::LocalPort(listener);
    }
    EXPECT_FALSE(platform::net::Connect("127.0.0.1", port, 1000).IsOpen());
    // Names under .invalid never resolve, so Connect tries no address and returns a closed Socket.
    EXPECT_FALSE(platform::net::Connect("no-such-host.invalid", port, 1000).IsOpen());
}

}  // namespace

namespace {

TEST(Socket, WaitReadableTellsWhichOfSeveralHasBytesOrItsEnd) {
    Socket listener = platform::net::Listen(0);
    uint16_t port = platform::net::LocalPort(listener);
    Socket a = platform::net::Connect("127.0.0.1", port, 2000);
    Socket peerA = platform::net::Accept(listener);
    Socket b = platform::net::Connect("127.0.0.1", port, 2000);
    Socket peerB = platform::net::Accept(listener);
    Socket closed;
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());

    // The 20 ms wait finds nothing yet, and the closed Socket is never readable.
    EXPECT_EQ(platform::net::WaitReadable({&a, &b, &closed}, 20), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(peerB.SendAll("x", 1));
    EXPECT_EQ(platform::net::WaitReadable({&a, &b, &closed}, 2000), (std::vector<bool>{false, true, false}));
    peerA.Close();  // the end counts as readable: the receive then reports it
    EXPECT_EQ(platform::net::WaitReadable({&a, &closed}, 2000), (std::vector<bool>{true, false}));
}

}  // namespace

namespace {

constexpr uint32_t kLoopback1 = 0x7F000001, kLoopback2 = 0x7F000002;

// Resets the process-wide listen address however a test ends.
struct ListenAddressGuard {
    // The destructor also runs when an ASSERT returns early, putting every later Listen back on
    // all addresses.
    ~ListenAddressGuard() { platform::net::SetListenAddress(0); }
};

// Sets the address for the whole process, and it stays set after this returns.
Socket ListenOn(uint32_t address, uint16_t port = 0) {
    platform::net::SetListenAddress(address);
    return platform::net::Listen(port);
}

TEST(Socket, ListenersOnTwoLoopbackAddressesShareOnePort) {
    ListenAddressGuard guard;
    Socket first = ListenOn(kLoopback1);
    ASSERT_TRUE(first.IsOpen());
    uint16_t port = platform::net::LocalPort(first);
    EXPECT_EQ(platform::net::LocalAddress(first), kLoopback1);
    Socket second = ListenOn(kLoopback2, port);
    ASSERT_TRUE(second.IsOpen()) << "a listener on every address would have taken 127.0.0.2 too";
    EXPECT_EQ(platform::net::LocalAddress(second), kLoopback2);

    // Each address reaches its own listener.
    Socket client = platform::net::Connect("127.0.0.2", port, 2000);
    ASSERT_TRUE(client.IsOpen());
    Socket accepted = platform::net::Accept(second);
    ASSERT_TRUE(accepted.IsOpen());
    EXPECT_EQ(platform::net::LocalAddress(accepted), kLoopback2);
}

TEST(Socket, DottedAddressesOnly) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t address;
    };
    for (const Case& c : {Case{"127.0.0.2", true, kLoopback2}, Case{"0.0.0.0", true, 0},
                          Case{"10.1.2.300", false, 0}, Case{"localhost", false, 0}, Case{"127.1", false, 0},
                          Case{"", false, 0}, Case{" 127.0.0.1", false, 0}}) {
        // The preset value is checked only for valid texts. The rejected cases show a part over
        // 255, a shorthand form, a host name and a leading blank.
        uint32_t address = 12345;
        EXPECT_EQ(platform::net::ParseDottedAddress(c.text, address), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(address, c.address) << c.text;
    }
}

TEST(Socket, HostListsSplitAtCommasWithoutBlanksOrEmptyNames) {
    using V = std::vector<std::string>;
    // A comma with nothing on one side yields no empty name.
    EXPECT_EQ(platform::net::SplitHostList("127.0.0.1,127.0.0.2"), (V{"127.0.0.1", "127.0.0.2"}));
    EXPECT_EQ(platform::net::SplitHostList(" a , b "), (V{"a", "b"}));
    EXPECT_EQ(platform::net::SplitHostList("a,"), (V{"a"}));
    EXPECT_EQ(platform::net::SplitHostList(",b"), (V{"b"}));
    EXPECT_EQ(platform::net::SplitHostList(""), V{});
}

TEST(Socket, ConnectFirstSkipsAHostWithoutAListener) {
    ListenAddressGuard guard;
    Socket listener = ListenOn(kLoopback2);
    ASSERT_TRUE(listener.IsOpen());
    uint16_t port = platform::net::LocalPort(listener);
    size_t index = 9;
    Socket s = platform::net::ConnectFirst({"127.0.0.1", "127.0.0.2"}, port, 2000, index);
    ASSERT_TRUE(s.IsOpen());
    EXPECT_EQ(index, 1u);
    // With only the host that has no listener, every attempt fails and a closed Socket comes back.
    EXPECT_FALSE(platform::net::ConnectFirst({"127.0.0.1"}, port, 2000, index).IsOpen());
}

// The secondary of a pair on 127.0.0.2 connects to the primary on 127.0.0.1, which accepts
// only its partner's address: the system alone would send it from 127.0.0.1.
TEST(Socket, ConnectionsLeaveFromTheListenAddress) {
    ListenAddressGuard guard;
    Socket primary = ListenOn(kLoopback1);
    ASSERT_TRUE(primary.IsOpen());
    // Changed after primary is listening, so it affects only the Connect below; the primary keeps
    // 127.0.0.1.
    platform::net::SetListenAddress(kLoopback2);
    Socket s = platform::net::Connect("127.0.0.1", platform::net::LocalPort(primary), 2000);
    ASSERT_TRUE(s.IsOpen());
    EXPECT_EQ(platform::net::Accept(primary).PeerAddress(), kLoopback2);
}

}  // namespace
