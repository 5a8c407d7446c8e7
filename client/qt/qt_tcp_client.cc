/*
 * Adapts a QTcpSocket to the core's client interface by wiring the socket's four signals to
 * handlers that pass connect, data and end on to the events object, if one is set. Close and the
 * destructor raise closing_ around abort, so the signals that abort emits on the spot are dropped.
 * ended_ lets only the first of disconnected or errorOccurred through for each attempt, because a
 * vanished peer can raise both.
 */
#include "client/qt/qt_tcp_client.h"

#include <QByteArray>

namespace alarmqt {

QtTcpClient::QtTcpClient(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::connected, this, &QtTcpClient::OnConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &QtTcpClient::OnReadyRead);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { OnEnded(false); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { OnEnded(true); });
}

QtTcpClient::~QtTcpClient() {
    // Listeners are detached before abort, so nothing is called back while the object is being
    // destroyed.
    events_ = nullptr;
    closing_ = true;
    socket_.abort();
}

void QtTcpClient::Connect(const std::string& host, int port) {
    SetRemote(host, port);
    Close();
    // This is cleared only after Close has marked the previous attempt ended, so the new attempt
    // can report its own end once.
    ended_ = false;
    socket_.connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void QtTcpClient::Close() {
    closing_ = true;
    socket_.abort();
    closing_ = false;
    ended_ = true;
}

bool QtTcpClient::Write(std::string_view bytes) {
    if (!IsOpen()) return false;
    // A short count, or -1 from write, gives false. True only means the socket accepted every
    // byte, not that the peer got them.
    qint64 written = socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return written == static_cast<qint64>(bytes.size());
}

bool QtTcpClient::IsOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

void QtTcpClient::OnConnected() {
    if (events_ != nullptr) events_->OnConnected();
}

void QtTcpClient::OnReadyRead() {
    QByteArray bytes = socket_.readAll();
    if (events_ != nullptr && !bytes.isEmpty()) {
        events_->OnData(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
}

// The first end signal after Connect wins, and any later one for the same attempt is ignored.
void QtTcpClient::OnEnded(bool error) {
    if (closing_ || ended_) return;
    ended_ = true;
    if (events_ == nullptr) return;
    if (error) {
        events_->OnError();
    } else {
        events_->OnClosed();
    }
}

}  // namespace alarmqt
