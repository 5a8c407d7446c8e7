// IPv4 TCP sockets for the server's listeners and connections.
//
// A Socket owns its descriptor and closes it when destroyed. Only the owning thread closes
// a socket; another thread that must wake a blocked accept or receive calls Shutdown(),
// which is safe while the owner is blocked in the same socket.
//
// Sends never raise SIGPIPE (MSG_NOSIGNAL, and IgnoreSigpipe() at start-up): a vanished
// peer is an error return, never the end of the server.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool IsOpen() const { return fd_.load() >= 0; }
    int Fd() const { return fd_.load(); }

    // Wakes every thread blocked on this socket: accept fails, receive returns 0.
    // Any thread may call it; the descriptor stays valid until the owner closes it.
    void Shutdown();
    void Close();

    // Blocks until every byte is sent; false when the connection failed.
    bool SendAll(const void* data, size_t size);
    // Blocks until some bytes arrive; returns their count, 0 at end of stream or after
    // Shutdown, -1 on error.
    long Receive(void* buffer, size_t size);
    // Like Receive but waits at most timeoutMs; returns -2 on time-out.
    long ReceiveFor(void* buffer, size_t size, int timeoutMs);

    // "%u.%u.%u.%u:%d" of the peer; "" when unknown.
    std::string PeerText() const;
    uint32_t PeerAddress() const;  // host byte order; 0 when unknown

private:
    std::atomic<int> fd_{-1};
};

// A listening socket on the listen address (below), with SO_REUSEADDR and a SOMAXCONN
// backlog. Port 0 picks a free port (tests). Returns a closed Socket on failure, and the
// step that failed in error, so callers can say which.
enum class ListenError { None, Create, Bind, Listen };
Socket Listen(uint16_t port, ListenError* error = nullptr);
uint16_t LocalPort(const Socket& socket);
uint32_t LocalAddress(const Socket& socket);  // host byte order; 0 when unknown

// The local address every later Listen binds to, for the whole process: every local IPv4
// address (0) unless set. Two servers of a pair on one machine each take one loopback
// address, so that both can use the same ports. Connections made after it is set leave
// from it too. Set once at start-up, before any listener.
void SetListenAddress(uint32_t hostOrderAddress);
// The address of a dotted IPv4 text ("127.0.0.2"); false for anything else.
bool ParseDottedAddress(std::string_view text, uint32_t& hostOrderAddress);

// Blocks until a connection arrives; a closed Socket when the listener was shut down or
// failed.
Socket Accept(Socket& listener);

// Resolves host (name or dotted address) and connects within timeoutMs.
Socket Connect(const std::string& host, uint16_t port, int timeoutMs);

// "A,B": the servers of a redundant pair, tried in turn; blanks around each name are
// dropped, and so are empty names.
std::vector<std::string> SplitHostList(std::string_view list);
// Connects to the first host of the list that accepts, each within timeoutMs; `index`
// tells which one did. A standby server has no listener, so this finds the active one.
Socket ConnectFirst(const std::vector<std::string>& hosts, uint16_t port, int timeoutMs, size_t& index);

// IPv4 addresses (host byte order) a host name resolves to; empty when it does not.
std::vector<uint32_t> Resolve(const std::string& host);

std::string AddressText(uint32_t hostOrderAddress, uint16_t port);

// Waits at most timeoutMs until one of the open sockets has bytes (or its end) to read;
// returns, for each socket in order, whether it has. Closed sockets never have.
std::vector<bool> WaitReadable(const std::vector<const Socket*>& sockets, int timeoutMs);

void IgnoreSigpipe();

}  // namespace platform::net
