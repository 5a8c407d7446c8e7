#include "hostkit/ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace hostkit {

const char kEchoPayload[] = "Scadix for Windows  Scadix for Windows  Scadix for Windows ";
static_assert(sizeof kEchoPayload - 1 == kEchoPayloadSize);

namespace {

constexpr uint8_t kEchoRequest = 8, kEchoReply = 0;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kPacketSize = kIcmpHeaderSize + kEchoPayloadSize;

// An ICMP socket, closed when it goes.
class IcmpSocket {
public:
    IcmpSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ >= 0) {
            kind_ = EchoSocket::Datagram;
            return;
        }
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ >= 0) kind_ = EchoSocket::Raw;
    }
    ~IcmpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    EchoSocket Kind() const { return kind_; }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    EchoSocket kind_ = EchoSocket::None;
};

uint16_t Checksum(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2 != 0) sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Identifier and sequence number of each request of this process, so that a raw socket,
// which sees every ICMP packet that arrives, can tell its own reply from the others'.
std::atomic<uint32_t> g_requests{0};

struct EchoId {
    uint16_t identifier;
    uint16_t sequence;
};

EchoId NextEchoId() {
    uint32_t n = g_requests.fetch_add(1) + 1;
    return {static_cast<uint16_t>(::getpid() ^ (n >> 16)), static_cast<uint16_t>(n)};
}

// The reply to our request: an echo reply with our sequence number (and, on a raw socket,
// our identifier and the host we asked) that carries our payload back.
bool IsOurReply(const uint8_t* packet, size_t size, const IcmpSocket& socket, const EchoId& id,
                uint32_t from, uint32_t host) {
    if (socket.Kind() == EchoSocket::Raw) {
        // A raw socket hands over the IP header as well.
        if (size < 20 || from != host) return false;
        size_t headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (headerLength < 20 || headerLength > size) return false;
        packet += headerLength;
        size -= headerLength;
    }
    if (size != kPacketSize || packet[0] != kEchoReply || packet[1] != 0) return false;
    uint16_t identifier = static_cast<uint16_t>(packet[4] << 8 | packet[5]);
    uint16_t sequence = static_cast<uint16_t>(packet[6] << 8 | packet[7]);
    // A datagram socket's identifier is chosen by the kernel, which also sorts the replies.
    if (socket.Kind() == EchoSocket::Raw && identifier != id.identifier) return false;
    return sequence == id.sequence &&
           std::memcmp(packet + kIcmpHeaderSize, kEchoPayload, kEchoPayloadSize) == 0;
}

// Sends one echo request to host (network byte order) and waits for its reply.
bool Echo(const IcmpSocket& socket, uint32_t host, int64_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    EchoId id = NextEchoId();
    uint8_t request[kPacketSize] = {kEchoRequest, 0, 0, 0,
                                    static_cast<uint8_t>(id.identifier >> 8), static_cast<uint8_t>(id.identifier),
                                    static_cast<uint8_t>(id.sequence >> 8), static_cast<uint8_t>(id.sequence)};
    std::memcpy(request + kIcmpHeaderSize, kEchoPayload, kEchoPayloadSize);
    uint16_t checksum = Checksum(request, sizeof request);
    request[2] = static_cast<uint8_t>(checksum >> 8);
    request[3] = static_cast<uint8_t>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = host;
    if (::sendto(socket.Fd(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(sizeof request)) {
        return false;
    }
    uint8_t reply[512];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{socket.Fd(), POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        ssize_t n = ::recvfrom(socket.Fd(), reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &fromSize);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;  // an error the kernel reports for our request (unreachable, ...)
        }
        if (IsOurReply(reply, static_cast<size_t>(n), socket, id, from.sin_addr.s_addr, host)) return true;
    }
}

std::string DottedText(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{networkOrder};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace

int64_t PingTimeoutMs(int timeoutSeconds) {
    return (timeoutSeconds <= 0 ? int64_t{1} : int64_t{timeoutSeconds}) * 1000;
}

EchoSocket AvailableEchoSocket() { return IcmpSocket().Kind(); }

void RunPing(TaskTable& table, const TaskTable::Ticket& ticket, const std::string& host, int timeoutSeconds) {
    table.SetResult(ticket, "-2");
    IcmpSocket socket;
    if (socket.Kind() == EchoSocket::None) {
        table.Finish(ticket);
        return;
    }
    in_addr address{};
    if (::inet_aton(host.c_str(), &address) == 0) {
        std::vector<uint32_t> resolved = host.empty() ? std::vector<uint32_t>{} : platform::net::Resolve(host);
        if (resolved.empty()) {
            table.Finish(ticket);
            return;
        }
        address.s_addr = htonl(resolved.front());
        table.SetResult(ticket, DottedText(address.s_addr));
    }
    bool replied = Echo(socket, address.s_addr, PingTimeoutMs(timeoutSeconds));
    table.FinishWith(ticket, replied ? "1" : "0");
}

int StartPing(TaskTable& table, const std::string& host, int timeoutSeconds) {
    std::optional<TaskTable::Ticket> ticket = table.Take("-1");
    if (!ticket) return -1;
    try {
        std::thread(RunPing, std::ref(table), *ticket, host, timeoutSeconds).detach();
    } catch (const std::system_error&) {
        // A thread that never ran must not leave a slot the script would wait on.
        table.Release(*ticket);
        return -1;
    }
    return ticket->slot;
}

}  // namespace hostkit
