/*
 * Implements IPv4 TCP sockets on POSIX calls. A Socket keeps its descriptor in an atomic int, so
 * Shutdown on another thread can read it while Close on the owning thread swaps in -1. Listen and
 * Connect both read the process-wide g_listenAddress, set by SetListenAddress, so listeners and
 * outgoing connections use one local address. Connect resolves a host and tries each address with
 * a non-blocking connect bounded by poll, and ConnectFirst walks a list from SplitHostList.
 * ReceiveFor and WaitReadable recompute the remaining time from a monotonic deadline, so a retry
 * after a signal does not lengthen the wait.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace platform::net {

namespace {

// Host byte order. INADDR_ANY (0) until SetListenAddress; atomic because every Listen and Connect
// reads it, from any thread.
std::atomic<uint32_t> g_listenAddress{INADDR_ANY};

}  // namespace

// The current descriptor is closed first, then exchange takes other's and leaves -1 in other, so
// its destructor closes nothing. The self check keeps a self-move from closing its own descriptor.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_.store(other.fd_.exchange(-1));
    }
    return *this;
}

// A load and not an exchange: the descriptor stays owned and open, so its number cannot be reused
// by another open while blocked calls on it return.
void Socket::Shutdown() {
    int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Socket::Close() {
    // The exchange makes a second Close, including the one in the destructor, see -1 and do
    // nothing.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// send may take fewer bytes than asked, so the loop advances; for example, 100000 bytes might go
// as 65536 and then 34464. MSG_NOSIGNAL turns a vanished peer into an error return, and a 0 result
// also counts as failure so the loop cannot spin.
bool Socket::SendAll(const void* data, size_t size) {
    int fd = fd_.load();
    if (fd < 0) return false;
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Only EINTR is retried; 0 (end of stream or after Shutdown) and -1 pass through unchanged.
long Socket::Receive(void* buffer, size_t size) {
    int fd = fd_.load();
    if (fd < 0) return -1;
    for (;;) {
        ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long Socket::ReceiveFor(void* buffer, size_t size, int timeoutMs) {
    int fd = fd_.load();
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    // With timeoutMs 500, a signal after 300 ms makes the retry wait the remaining 200 ms. A past
    // deadline clamps to 0, so poll only checks and returns at once.
    int64_t deadline = clock::MonotonicMs() + timeoutMs;
    for (;;) {
        int left = static_cast<int>(std::max<int64_t>(0, deadline - clock::MonotonicMs()));
        int rc = ::poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        if (rc == 0) return -2;
        // poll also reports hangup and error, so Receive may then return 0 or -1 rather than data.
        return Receive(buffer, size);
    }
}

uint32_t Socket::PeerAddress() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // getpeername fails on a closed or unconnected socket, which gives the 0 meaning unknown.
    if (::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohl(addr.sin_addr.s_addr);
}

std::string Socket::PeerText() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
    return AddressText(ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port));
}

std::string AddressText(uint32_t a, uint16_t port) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%d", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                  (a >> 8) & 0xFF, a & 0xFF, static_cast<int>(port));
    return text;
}

Socket Listen(uint16_t port, ListenError* error) {
    ListenError ignored;
    // With a null error, failures are written to a local, so the steps below can set failed
    // unconditionally.
    ListenError& failed = error != nullptr ? *error : ignored;
    failed = ListenError::None;
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen()) {
        failed = ListenError::Create;
        return s;
    }
    // SO_REUSEADDR lets a restarted listener bind its port while connections from its last run are
    // still in TIME_WAIT; the result is not checked.
    int one = 1;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(g_listenAddress.load());
    addr.sin_port = htons(port);
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        failed = ListenError::Bind;
        // The descriptor is closed so that the returned Socket reads as not open.
        s.Close();
    } else if (::listen(s.Fd(), SOMAXCONN) != 0) {
        failed = ListenError::Listen;
        s.Close();
    }
    return s;
}

uint16_t LocalPort(const Socket& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // 0 when getsockname fails; a bound socket never has port 0, so callers can treat 0 as
    // unknown.
    if (::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

uint32_t LocalAddress(const Socket& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohl(addr.sin_addr.s_addr);
}

void SetListenAddress(uint32_t hostOrderAddress) { g_listenAddress.store(hostOrderAddress); }

bool ParseDottedAddress(std::string_view text, uint32_t& hostOrderAddress) {
    in_addr parsed{};
    // inet_pton takes exactly four decimal parts, unlike inet_aton's shorthand forms.
    if (text.empty() || text.size() > 15 || ::inet_pton(AF_INET, std::string(text).c_str(), &parsed) != 1) {
        return false;
    }
    hostOrderAddress = ntohl(parsed.s_addr);
    return true;
}

Socket Accept(Socket& listener) {
    for (;;) {
        // SOCK_CLOEXEC keeps the accepted descriptor out of child processes.
        int fd = ::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return Socket(fd);
        }
        // A peer that gave up before we accepted it is no reason to stop listening.
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        // Other errors, such as those after Shutdown on the listener, return a closed Socket.
        return Socket();
    }
}

std::vector<uint32_t> Resolve(const std::string& host) {
    std::vector<uint32_t> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // On failure, result stays unallocated, so returning before freeaddrinfo frees nothing.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0) return out;
    for (addrinfo* a = result; a != nullptr; a = a->ai_next) {
        auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        uint32_t address = ntohl(in->sin_addr.s_addr);
        // The same address can appear more than once in the list; only its first occurrence is
        // kept, in resolver order.
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    ::freeaddrinfo(result);
    return out;
}

Socket Connect(const std::string& host, uint16_t port, int timeoutMs) {
    // Each resolved address gets its own socket. A failed attempt's socket is closed by its
    // destructor at the end of the iteration, and an empty resolve returns a closed Socket without
    // trying.
    for (uint32_t address : Resolve(host)) {
        Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Creation failure ends the whole attempt with that closed Socket.
        if (!s.IsOpen()) return s;
        // A partner that checks where a connection comes from must see this server's own
        // address, not the one the system would pick (127.0.0.1 for any loopback peer).
        if (uint32_t local = g_listenAddress.load(); local != INADDR_ANY) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(local);
            if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return Socket();
        }
        // The original flags are kept so the socket can be made blocking again once connected.
        int flags = ::fcntl(s.Fd(), F_GETFL, 0);
        ::fcntl(s.Fd(), F_SETFL, flags | O_NONBLOCK);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(address);
        addr.sin_port = htons(port);
        int rc = ::connect(s.Fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Non-blocking connect makes timeoutMs apply per address. Writable only means the attempt
        // finished, so SO_ERROR tells success from refusal. A time-out or poll error leaves rc
        // non-zero.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{s.Fd(), POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            if (::poll(&p, 1, timeoutMs) == 1 &&
                ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
                rc = 0;
            }
        }
        if (rc == 0) {
            ::fcntl(s.Fd(), F_SETFL, flags);
            int one = 1;
            ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return s;
        }
    }
    return Socket();
}

std::vector<std::string> SplitHostList(std::string_view list) {
    std::vector<std::string> hosts;
    while (!list.empty()) {
        // find gives npos when there is no comma; the min makes the last piece run to the end.
        size_t comma = std::min(list.find(','), list.size());
        std::string_view host = list.substr(0, comma);
        while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.remove_prefix(1);
        while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.remove_suffix(1);
        if (!host.empty()) hosts.emplace_back(host);
        // comma + 1 skips the comma, and the min consumes the last piece. Example: " a , b " gives
        // "a" and "b", and "a," gives "a" because the empty last piece is dropped.
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return hosts;
}

// Hosts are tried in list order. index is written only when a connection succeeds.
Socket ConnectFirst(const std::vector<std::string>& hosts, uint16_t port, int timeoutMs, size_t& index) {
    for (size_t i = 0; i < hosts.size(); ++i) {
        Socket s = Connect(hosts[i], port, timeoutMs);
        if (s.IsOpen()) {
            index = i;
            return s;
        }
    }
    return Socket();
}

std::vector<bool> WaitReadable(const std::vector<const Socket*>& sockets, int timeoutMs) {
    std::vector<pollfd> polls;
    // A closed Socket gives fd -1, which poll ignores and reports with no events.
    for (const Socket* s : sockets) polls.push_back(pollfd{s->Fd(), POLLIN, 0});  // -1 is skipped by poll
    std::vector<bool> readable(sockets.size(), false);
    int64_t deadline = clock::MonotonicMs() + timeoutMs;
    for (;;) {
        int left = static_cast<int>(std::max<int64_t>(0, deadline - clock::MonotonicMs()));
        int rc = ::poll(polls.data(), polls.size(), left);
        if (rc < 0 && errno == EINTR) continue;
        // A time-out or a poll error returns all false.
        if (rc <= 0) return readable;
        for (size_t i = 0; i < polls.size(); ++i) {
            // Hangup and error count as readable, so a caller wakes and the receive reports the
            // end; the fd check keeps closed sockets false.
            readable[i] = polls[i].fd >= 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        }
        return readable;
    }
}

// This sets a process-wide disposition: writing to a broken connection then fails with an error
// instead of ending the process.
void IgnoreSigpipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform::net
