// Watchdesk, the desktop alarm client: one window with the alarm list, a tray icon, alarm
// sounds and the alarm relay.
#include <QApplication>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/fs.h"
#include "watchdesk/core/identity.h"
#include "watchdesk/qt/watchdesk_program.h"

namespace {

// Watchdesk's own options are Windows-style, one argument each; the keys of Watchdesk.ini
// marked "(command line)" are the same names.
constexpr const char* kHelp =
    "usage: watchdesk [/OPTION:value | /FLAG ...] [Qt options such as -platform NAME]\n"
    "Watchdesk, the Klaxora desktop alarm client " KLAXORA_VERSION ". Settings come from Watchdesk.ini\n"
    "in the program's folder; these options take precedence over its keys:\n"
    "  /IniFile:<path>            read this settings file instead\n"
    "  /ServerAddress:<a>[,<b>]   primary and secondary server; /ServerPort:<n> their client port\n"
    "  /PrimaryIniFile:<name>     the settings file the alarm list fetches from the server\n"
    "  /AreaFilter:<list> /TreeFilter:<list> /AlarmSourceFilter:<list>\n"
    "                             replace what the user's groups give\n"
    "  /GroupNames:<A,B>          add these groups to the user's own\n"
    "  /AllowUserToAck /AllowUserToBlock /AllowUserToManage   grant these rights\n"
    "  /StartMinimized /StartMaximized /PreventClosing /PreventSizing /ShowMacrolResult\n"
    "  /WindowTop:<n> /WindowLeft:<n> /WindowHeight:<n> /WindowWidth:<n>   the window's place\n"
    "  /RestoreCategory:<range>   default of the key: categories whose alarms bring the window back\n"
    "  --help, -h, /?             this text\n"
    "It needs a display (DISPLAY or WAYLAND_DISPLAY); without one it says so and exits with 1.\n";

bool HelpRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") return true;
    }
    return false;
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (HelpRequested(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "watchdesk: no display to show the alarm list on (DISPLAY is not set)\n");
        return 1;
    }
    // SIGTERM (and SIGINT) end the program as the end of the session does: without the
    // closing question, whatever PreventClosing says.
    platform::console::InstallStopSignals();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Watchdesk"));
    QApplication::setDesktopFileName(QStringLiteral("watchdesk"));
    // Hidden in the tray is not closed; the program ends when its window agrees to close.
    QApplication::setQuitOnLastWindowClosed(false);

    watchdesk::WatchdeskProgram program;
    QObject::connect(&program, &watchdesk::WatchdeskProgram::Finished, &app, &QCoreApplication::quit);
    // QApplication has taken its own options out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!program.Start({arguments, platform::fs::ProgramFolder(), watchdesk::CurrentIdentity()})) return 1;
    return QApplication::exec();
}
