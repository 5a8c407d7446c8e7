// listview-host: one ListView (or, with --small, one SmallView) in a window, driven by
// commands on standard input (see host_driver.h) and answering on standard output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMetaObject>
#include <QSocketNotifier>

#include "client/qt/list_view.h"
#include "client/qt/small_view.h"
#include "tools/listview-host/host_driver.h"

namespace {

// A variable counts only when it is present and not empty, and any one of the three is enough, so
// QT_QPA_PLATFORM=offscreen lets the host run with no X or Wayland server. The check comes before
// QApplication is built, so a missing display gets a short message and exit code 2.
bool HaveDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// The commands, for --help and for Qt's own help text.
constexpr const char* kCommands =
    "Hosts one ListView (or SmallView) and reads commands on standard input, one a line: set, get, call,\n"
    "key, select, menu, doubleclick, dialog, dialog-button, dialog-screenshot, filter, filters, tree,\n"
    "rows, history, statistics, view, panels, screenshot, wait, quit (README: \"listview-host\").\n"
    "Answers and events go to standard output.\n";
constexpr const char* kUsage =
    "Usage: listview-host [--server ADDRESS] [--port PORT] [--user NAME] [--title TEXT]\n"
    "                     [--size WIDTHxHEIGHT] [--allow-ack] [--small]\n";
// Only the early help path prints kUsage and kOptions. Qt's parser builds its own option help from
// the QCommandLineOption texts below, so both lists must be kept in step by hand.
constexpr const char* kOptions =
    "  --server ADDRESS  server address (primary[,secondary])\n"
    "  --port PORT       client port of the server\n"
    "  --user NAME       user name sent with every command\n"
    "  --title TEXT      window title (default \"Klaxora ListView\" or \"Klaxora SmallView\")\n"
    "  --size WxH        window size (default 1100x600, 600x220 with --small)\n"
    "  --allow-ack       set AllowUserToAck at start\n"
    "  --small           host a SmallView, the compact control, instead of a ListView\n";

}  // namespace

int main(int argc, char** argv) {
    // Help needs no display, so that it works from any terminal.
    for (int i = 1; i < argc; ++i) {
        // The arguments are scanned by hand because building QApplication needs a display. A -h or
        // --help anywhere, even after other options, prints all three texts and exits with 0.
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kCommands, stdout);
            std::fputs(kOptions, stdout);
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
    parser.setApplicationDescription(kCommands);
    parser.addHelpOption();
    QCommandLineOption server("server", "Server address (primary[,secondary]).", "address");
    QCommandLineOption port("port", "Client port of the server.", "port");
    QCommandLineOption user("user", "User name sent with every command.", "name");
    QCommandLineOption title("title", "Window title.", "text");
    QCommandLineOption size("size", "Window size WIDTHxHEIGHT.", "size");
    QCommandLineOption allowAck("allow-ack", "Set AllowUserToAck at start.");
    QCommandLineOption small("small", "Host a SmallView instead of a ListView.");
    parser.addOptions({server, port, user, title, size, allowAck, small});
    // process() ends the program itself on an unknown option or an option that lacks its value.
    parser.process(app);

    const bool isSmall = parser.isSet(small);
    // view is declared before hosted, so the driver, which holds references to the control, is
    // destroyed first.
    std::unique_ptr<QWidget> view;
    if (isSmall) view = std::make_unique<alarmqt::SmallView>();
    else view = std::make_unique<alarmqt::ListView>();
    view->setWindowTitle(parser.isSet(title) ? parser.value(title)
                                             : isSmall ? QStringLiteral("Klaxora SmallView") : QStringLiteral("Klaxora ListView"));
    // "800x300" splits into "800" and "300" and gives an 800 by 300 window. A text without exactly
    // one 'x' keeps Qt's default size, and a part that is not a number becomes 0 through toInt.
    QStringList wh = (parser.isSet(size) ? parser.value(size) : isSmall ? QStringLiteral("600x220") : QStringLiteral("1100x600")).split('x');
    if (wh.size() == 2) view->resize(wh[0].toInt(), wh[1].toInt());
    // The host's properties, put by name: both controls have them.
    if (parser.isSet(user)) view->setProperty("UserName", parser.value(user));
    if (parser.isSet(port)) view->setProperty("ServerPort", parser.value(port).toInt());
    if (parser.isSet(server)) view->setProperty("ServerAddress", parser.value(server));
    // The flag is passed as the int -1, not as a bool.
    if (parser.isSet(allowAck)) view->setProperty("AllowUserToAck", -1);
    view->show();

    // Each answer is written as one line and flushed at once, so that a process reading through a
    // pipe sees it immediately and not when the C buffer fills.
    auto out = [](const QString& line) {
        std::string text = line.toUtf8().toStdString();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // The static_cast picks the HostDriver constructor for the control made above. It is valid
    // only because isSmall chose both, and the same widget is also passed as a plain QWidget.
    std::unique_ptr<listviewhost::HostDriver> hosted =
        isSmall ? std::make_unique<listviewhost::HostDriver>(static_cast<alarmqt::SmallView&>(*view), *view, out)
                : std::make_unique<listviewhost::HostDriver>(static_cast<alarmqt::ListView&>(*view), *view, out);
    listviewhost::HostDriver& driver = *hosted;
    // Queued, so the quit runs from the event loop after the driver's current call has returned,
    // not inside it.
    QObject::connect(&driver, &listviewhost::HostDriver::QuitRequested, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    // Standard input is watched by the event loop, so reading never blocks the control and
    // no thread is left behind at the end.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds the bytes of a line whose newline has not arrived yet, across reads.
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, &driver, [&] {
        char buffer[4096];
        // One read per activation; the notifier fires again while more input is waiting.
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // 0 is end of file and a negative value is a read error. The notifier is switched off, or
        // it would keep firing at end of file. A last line without a newline is still enqueued
        // before EndOfInput.
        if (n <= 0) {
            input.setEnabled(false);
            if (!pending.empty()) driver.Enqueue(QString::fromUtf8(pending.data(), static_cast<qsizetype>(pending.size())));
            pending.clear();
            driver.EndOfInput();
            return;
        }
        pending.append(buffer, static_cast<size_t>(n));
        // With pending "get a\nset b", "get a" is enqueued and "set b" waits for the rest of its
        // line.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Lines ending in CR LF lose the CR, so commands from a Windows-style file match.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            driver.Enqueue(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        }
    });
    return app.exec();
}
