// listview-host: one ListView in a window, driven by commands on standard input (see
// host_driver.h) and answering on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMetaObject>
#include <QSocketNotifier>

#include "client/qt/list_view.h"
#include "tools/listview-host/host_driver.h"

namespace {

bool HaveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

constexpr const char* kUsage =
    "Usage: listview-host [--server ADDRESS] [--port PORT] [--user NAME] [--title TEXT]\n"
    "                     [--size WIDTHxHEIGHT] [--allow-ack]\n"
    "Hosts one ListView and reads commands on standard input, one a line: set, get, call, key,\n"
    "select, menu, rows, panels, screenshot, wait, quit. Answers and events go to standard output.\n"
    "  --server ADDRESS  server address (primary[,secondary])\n"
    "  --port PORT       client port of the server\n"
    "  --user NAME       user name sent with every command\n"
    "  --title TEXT      window title (default \"Klaxora ListView\")\n"
    "  --size WxH        window size (default 1100x600)\n"
    "  --allow-ack       set AllowUserToAck at start\n";

}  // namespace

int main(int argc, char** argv) {
    // Help needs no display, so that it works from any terminal.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (!HaveDisplay()) {
        std::fprintf(stderr, "listview-host: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("listview-host");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Hosts one ListView and reads commands on standard input, one a line: set, get, call, key,\n"
        "select, menu, rows, panels, screenshot, wait, quit. Answers and events go to standard output.");
    parser.addHelpOption();
    QCommandLineOption server("server", "Server address (primary[,secondary]).", "address");
    QCommandLineOption port("port", "Client port of the server.", "port");
    QCommandLineOption user("user", "User name sent with every command.", "name");
    QCommandLineOption title("title", "Window title.", "text", "Klaxora ListView");
    QCommandLineOption size("size", "Window size WIDTHxHEIGHT.", "size", "1100x600");
    QCommandLineOption allowAck("allow-ack", "Set AllowUserToAck at start.");
    parser.addOptions({server, port, user, title, size, allowAck});
    parser.process(app);

    alarmqt::ListView view;
    view.setWindowTitle(parser.value(title));
    QStringList wh = parser.value(size).split('x');
    if (wh.size() == 2) view.resize(wh[0].toInt(), wh[1].toInt());
    if (parser.isSet(user)) view.SetUserName(parser.value(user));
    if (parser.isSet(port)) view.SetServerPort(parser.value(port).toInt());
    if (parser.isSet(server)) view.SetServerAddress(parser.value(server));
    if (parser.isSet(allowAck)) view.SetAllowUserToAck(-1);
    view.show();

    listviewhost::HostDriver driver(view, view, [](const QString& line) {
        std::string text = line.toUtf8().toStdString();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    QObject::connect(&driver, &listviewhost::HostDriver::QuitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    // Standard input is watched by the event loop, so reading never blocks the control and
    // no thread is left behind at the end.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &driver, [&] {
        char buffer[4096];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            if (!pending.empty()) driver.Enqueue(QString::fromUtf8(pending.data(), static_cast<qsizetype>(pending.size())));
            pending.clear();
            driver.EndOfInput();
            return;
        }
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            driver.Enqueue(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        }
    });
    return app.exec();
}
