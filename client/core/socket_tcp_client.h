// The control's connection over the platform's sockets, for programs that have no event
// loop of their own: alarm-cli and the end-to-end tests. SocketDriver is their event loop:
// it waits for bytes on both connections and runs the connection's clock in real time.
#pragma once

#include <functional>
#include <string>

#include "client/core/tcp_client.h"
#include "platform/socket.h"

namespace alarmcore {

class ServerConnection;

class SocketTcpClient : public ITcpClient {
public:
    explicit SocketTcpClient(int connectTimeoutMs = 3000) : connectTimeoutMs_(connectTimeoutMs) {}

    // Noted here; made (blocking up to the connect time-out) by the next Pump.
    void Connect(const std::string& host, int port) override;
    void Close() override;
    bool Write(std::string_view bytes) override;
    bool IsOpen() const override { return socket_.IsOpen(); }

    // Makes a pending connect and reports it; then, when readable, delivers what arrived
    // or the end.
    void Pump(bool readable);
    const platform::net::Socket& Socket() const { return socket_; }

private:
    int connectTimeoutMs_;
    bool connectPending_ = false;
    platform::net::Socket socket_;
};

class SocketDriver {
public:
    static constexpr int kTickMs = 50;

    SocketDriver(ServerConnection& connection, SocketTcpClient& primary, SocketTcpClient& secondary)
        : connection_(connection), clients_{&primary, &secondary} {}

    // Runs until done() holds or timeoutMs passed; returns done(). Tick every 50 ms and the
    // session check every half second run on the way, as the control's timer runs them.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    void RunFor(int ms) { RunUntil([] { return false; }, ms); }

private:
    void Step(int waitMs);

    ServerConnection& connection_;
    SocketTcpClient* clients_[2];
    int64_t lastTickMs_ = -1;
    int halfSecondMs_ = 0;
};

}  // namespace alarmcore
