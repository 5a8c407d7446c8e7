/*
 * SocketTcpClient puts each connect off until the next Pump, which connects (blocking up to the
 * time-out) and reports OnConnected or OnError. Later Pumps read one chunk when readable and
 * report data, a close or an error. SocketDriver::Step waits on both clients' sockets, pumps each,
 * then catches the connection's 50 ms ticks up with the monotonic clock, calling CheckSession
 * every tenth tick before that tick's Tick.
 */
#include "client/core/socket_tcp_client.h"

#include <algorithm>

#include "client/core/server_connection.h"
#include "platform/clock.h"

namespace alarmcore {

void SocketTcpClient::Connect(const std::string& host, int port) {
    // The old socket is closed first, so a reconnect never keeps the previous connection open.
    Close();
    SetRemote(host, port);
    connectPending_ = true;
}

void SocketTcpClient::Close() {
    connectPending_ = false;
    socket_.Close();
}

bool SocketTcpClient::Write(std::string_view bytes) {
    return socket_.IsOpen() && socket_.SendAll(bytes.data(), bytes.size());
}

void SocketTcpClient::Pump(bool readable) {
    if (connectPending_) {
        connectPending_ = false;
        const int port = RemotePort();
        // A port outside 1..65535 gets an unconnected Socket instead; OnError follows if it is not
        // open.
        socket_ = port > 0 && port <= 65535
                      ? platform::net::Connect(RemoteHost(), static_cast<uint16_t>(port), connectTimeoutMs_)
                      : platform::net::Socket();
        if (events_ != nullptr) {
            if (socket_.IsOpen()) {
                events_->OnConnected();
            } else {
                events_->OnError();
            }
        }
        // The connect uses this whole Pump; reading starts with the next one.
        return;
    }
    if (!readable || !socket_.IsOpen()) return;
    // One receive per Pump, of at most 64 KiB, so a larger burst arrives over several Pumps.
    char chunk[65536];
    long n = socket_.ReceiveFor(chunk, sizeof chunk, 0);
    if (n == -2) return;
    // The socket is closed before the handlers run, so IsOpen is already false inside them. 0 is
    // reported as OnClosed, other values as OnError.
    if (n <= 0) {
        socket_.Close();
        if (events_ != nullptr) {
            if (n == 0) {
                events_->OnClosed();
            } else {
                events_->OnError();
            }
        }
        return;
    }
    if (events_ != nullptr) events_->OnData(std::string_view(chunk, static_cast<size_t>(n)));
}

void SocketDriver::Step(int waitMs) {
    std::vector<bool> readable =
        platform::net::WaitReadable({&clients_[0]->Socket(), &clients_[1]->Socket()}, waitMs);
    for (int i = 0; i < 2; ++i) clients_[i]->Pump(readable[static_cast<size_t>(i)]);

    const int64_t now = platform::clock::MonotonicMs();
    // The first Step only sets the base, so no ticks are counted for time before it.
    if (lastTickMs_ < 0) lastTickMs_ = now;
    // Runs one tick per whole 50 ms passed: 130 ms after the last tick gives two ticks and leaves
    // lastTickMs_ 30 ms behind now.
    while (now - lastTickMs_ >= kTickMs) {
        lastTickMs_ += kTickMs;
        halfSecondMs_ += kTickMs;
        if (halfSecondMs_ > 499) {
            connection_.CheckSession();
            halfSecondMs_ = 0;
        }
        connection_.Tick(kTickMs);
    }
}

bool SocketDriver::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const int64_t deadline = platform::clock::MonotonicMs() + timeoutMs;
    while (!done()) {
        const int64_t now = platform::clock::MonotonicMs();
        if (now >= deadline) return false;
        const int64_t nextTick = lastTickMs_ < 0 ? now : lastTickMs_ + kTickMs;
        // The wait is the time to the next tick or the deadline, clamped to 0..50. With the last
        // tick at 1000, now at 1030 and a far deadline, Step waits 20 ms. Before the first tick it
        // waits 0.
        Step(static_cast<int>(std::clamp<int64_t>(std::min(nextTick, deadline) - now, 0, kTickMs)));
    }
    return true;
}

}  // namespace alarmcore
