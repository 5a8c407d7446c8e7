// Heraldon's program entry.

#include <string_view>

#include "platform/console.h"
#include "server/core/heraldon.h"

namespace {

// "-i" and "-u" are the only arguments the server itself takes; everything else it reads
// from Heraldon.ini beside the program.
constexpr const char* kHelp =
    "usage: heraldon [-i | -u | --help]\n"
    "Norvane Heraldon (Klaxora) alarm server " KLAXORA_VERSION ". Without an argument it runs\n"
    "in console mode (Esc, SIGINT or SIGTERM: orderly shutdown; I: inactive; A: active).\n"
    "  -i, /i      install as the systemd service ServiceName (Heraldon.ini), enabled, not started\n"
    "  -u, /u      remove that service (stop it first)\n"
    "  --help, -h  this text\n"
    "Configuration: Heraldon.ini and AlarmSources.ini in the program's folder (an empty DataPath\n"
    "keeps the data in /var/lib/Norvane/Heraldon/).\n"
    "Environment: HERALDON_TRACE=<file> (service trace), HERALDON_UNIT_DIR, HERALDON_SYSTEMCTL,\n"
    "HERALDON_EVENT_SINK (service install and events without systemd); HERALDON_SERVICE=1 is\n"
    "set by the unit and runs the server as the service.\n";

bool HelpRequested(int argc, char** argv) {
    if (argc < 2) return false;
    std::string_view first = argv[1];
    return first == "--help" || first == "-h" || first == "/?";
}

}  // namespace

int main(int argc, char** argv) {
    if (HelpRequested(argc, argv)) {
        platform::console::Print(kHelp);
        return 0;
    }
    heraldon::CHeraldon server;

    // Install and remove requests end the process, with a non-zero status when they failed
    // so that scripts can tell.
    if (server.HandleCommandLine(argc, argv)) return server.ExitCode();

    if (heraldon::CHeraldon_Service::ServiceModeRequested()) {
        // Started by systemd through our unit: the console is the journal, nobody presses
        // keys, and systemd's stop arrives through the service's own control handler.
        server.StartDispatcher();
        return server.ExitCode();
    }

    // Nothing stops an installed service's program from being run by hand; it then runs as
    // a console program like any other, after the reminder.
    if (server.IsInstalled()) {
        platform::console::Print(
            "Heraldon is installed as service, have you started from the Service Control "
            "Manager?\n");
    } else {
        platform::console::Print(
            "Heraldon is starting as normal application (not installed as service)\n");
    }
    platform::console::InstallStopSignals();
    server.SetConsoleMode(true);
    server.SetRunning(true);
    server.Run();
    return server.ExitCode();
}
