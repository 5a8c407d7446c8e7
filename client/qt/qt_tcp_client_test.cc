/*
 * Tests QtTcpClient against a QTcpServer listening on a free loopback port, with an Events
 * recorder that logs each callback as text and gathers received bytes. No thread runs the sockets.
 * Pump turns the Qt event loop by hand until a condition holds or 5 s pass. Settle turns it for a
 * fixed 200 ms, so that a second, duplicate end signal would still land in the log before it is
 * checked.
 */
#include "client/qt/qt_tcp_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace alarmqt {
namespace {

struct Events : alarmcore::ITcpClientEvents {
    void OnConnected() override { log += "connected;"; }
    void OnData(std::string_view bytes) override { data.append(bytes); }
    void OnClosed() override { log += "closed;"; }
    void OnError() override { log += "error;"; }
    std::string log;
    std::string data;
};

QCoreApplication& App() {
    // argc and argv are static because QCoreApplication keeps referring to them. The
    // function-local static creates the one application that every test shares.
    static int argc = 1;
    static char name[] = "alarm_qt_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() or 5 s passed.
template <typename Done>
bool Pump(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Lets signals that are still on their way arrive.
void Settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(QtTcpClient, ConnectsCarriesBytesBothWaysAndReportsTheEndOnce) {
    App();
    QTcpServer server;
    // Port 0 lets the system pick a free port, which serverPort then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QtTcpClient client;
    Events events;
    client.SetEvents(&events);
    client.Connect("127.0.0.1", server.serverPort());
    // Connect returns before the handshake, so the socket is not yet open.
    EXPECT_FALSE(client.IsOpen());
    ASSERT_TRUE(Pump([&] { return server.hasPendingConnections() && client.IsOpen(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    EXPECT_EQ(events.log, "connected;");

    ASSERT_TRUE(client.Write("hello"));
    ASSERT_TRUE(Pump([&] { return peer->bytesAvailable() >= 5; }));
    EXPECT_EQ(peer->readAll(), QByteArray("hello"));
    peer->write("world");
    peer->flush();
    ASSERT_TRUE(Pump([&] { return events.data == "world"; }));

    peer->close();
    ASSERT_TRUE(Pump([&] { return !events.log.empty() && events.log != "connected;"; }));
    Settle();
    // Either end is accepted, because Qt may report a closing peer as a disconnect or as an error.
    // Exactly one entry after Settle shows the end was reported once.
    EXPECT_TRUE(events.log == "connected;closed;" || events.log == "connected;error;") << events.log;
    EXPECT_FALSE(client.IsOpen());
    // Write refuses once the socket has left the connected state.
    EXPECT_FALSE(client.Write("late"));
}

TEST(QtTcpClient, OwnCloseReportsNothingAndARefusalIsAnError) {
    App();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QtTcpClient client;
    Events events;
    client.SetEvents(&events);
    client.Connect("127.0.0.1", server.serverPort());
    ASSERT_TRUE(Pump([&] { return client.IsOpen(); }));
    client.Close();
    // Settle gives any signal raised during abort time to arrive. None may reach the log, since
    // the close was the client's own.
    Settle();
    EXPECT_EQ(events.log, "connected;");

    const quint16 port = server.serverPort();
    server.close();
    events.log.clear();
    // Nothing listens on the port after server.close, so the attempt is refused and must be logged
    // as an error, not as a close.
    client.Connect("127.0.0.1", port);
    ASSERT_TRUE(Pump([&] { return !events.log.empty(); }));
    EXPECT_EQ(events.log, "error;");
}

}  // namespace
}  // namespace alarmqt
