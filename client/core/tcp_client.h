// One TCP client connection of the control, as the platform gives it: connect without
// blocking, write, close, and events delivered on the user-interface thread.
//
// Contract for implementations:
//   - Connect starts an attempt and returns at once; Connected or Error follows later.
//   - Events are delivered from the event loop, never from inside a call the owner made:
//     Close and a failed Write report nothing, so the owner's state never changes under
//     its feet.
//   - Data carries every byte that has arrived, in order.
//   - Closed means the peer closed or the connection broke; Error that an attempt or an
//     open connection failed. Either leaves the connection closed.
#pragma once

#include <string>
#include <string_view>

namespace alarmcore {

class ITcpClientEvents {
public:
    virtual ~ITcpClientEvents() = default;
    virtual void OnConnected() = 0;
    virtual void OnData(std::string_view bytes) = 0;
    virtual void OnClosed() = 0;
    virtual void OnError() = 0;
};

class ITcpClient {
public:
    virtual ~ITcpClient() = default;

    // Where events go; null stops them.
    void SetEvents(ITcpClientEvents* events) { events_ = events; }

    // The host and port of the next (or last) attempt, as the status text shows them.
    void SetRemote(const std::string& host, int port) {
        host_ = host;
        port_ = port;
    }
    const std::string& RemoteHost() const { return host_; }
    int RemotePort() const { return port_; }

    // Remembers host and port as the remote ones.
    virtual void Connect(const std::string& host, int port) = 0;
    virtual void Close() = 0;
    // False when the connection is not open or the bytes could not be handed on.
    virtual bool Write(std::string_view bytes) = 0;
    virtual bool IsOpen() const = 0;

protected:
    ITcpClientEvents* events_ = nullptr;

private:
    std::string host_;
    int port_ = 0;
};

}  // namespace alarmcore
