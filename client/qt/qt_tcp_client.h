// The core's TCP client connection over QTcpSocket: connect without blocking, and the
// socket's signals turned into the connection's events on the thread that owns the socket
// (the user-interface thread).
//
// Events never come from inside Close or Write, and one connection reports its end once
// (Qt reports a vanished peer as an error and as a disconnect).
#pragma once

#include <QObject>
#include <QTcpSocket>
#include <string>

#include "client/core/tcp_client.h"

namespace alarmqt {

class QtTcpClient : public QObject, public alarmcore::ITcpClient {
    Q_OBJECT
public:
    explicit QtTcpClient(QObject* parent = nullptr);
    ~QtTcpClient() override;

    void Connect(const std::string& host, int port) override;
    void Close() override;
    bool Write(std::string_view bytes) override;
    bool IsOpen() const override;

private:
    void OnConnected();
    void OnReadyRead();
    void OnEnded(bool error);

    QTcpSocket socket_;
    bool closing_ = false;  // our own Close: its signals are not events
    bool ended_ = true;     // the end of the current attempt has been reported
};

}  // namespace alarmqt
