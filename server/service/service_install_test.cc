// Installing and removing the systemd unit, against a temporary unit folder and a stand-in
// systemctl that records how it was called.

#include "server/service/service_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs.h"
#include "server/service/heraldon_service.h"
#include "server/service/service_test_support.h"
#include "tests/support/temp_folder.h"

namespace heraldon::service {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Each test gets a fresh temporary folder holding an empty "units" folder and a script that acts
// as systemctl. Events are routed to a file for the fixture's lifetime. folder_ must stay declared
// first, because the members after it are initialised from it in declaration order.
class ServiceInstall : public ::testing::Test {
protected:
    ServiceInstall() {
        // The units folder exists by default; tests that need it missing remove it themselves.
        fs::create_directory(units_);
        // Records each call's arguments as one line; the exit status is the test's choice.
        WriteFile(systemctl_, "#!/bin/sh\necho \"$@\" >> '" + folder_ / "systemctl.calls" +
                                  "'\nexit ${FAKE_SYSTEMCTL_STATUS:-0}\n");
        // Without the owner's execute bit the script could not be run as systemctl.
        fs::permissions(systemctl_, fs::perms::owner_all);
    }

    // The fields are, in order: service name, display name, executable, program folder, unit
    // folder, systemctl, and package unit folder. The space in the paths exercises the quoting of
    // ExecStart.
    ServiceSetup Setup(const std::string& name = "Heraldon") const {
        return {name,
                "Heraldon (Klaxora) Server",
                "/opt/nor vane/heraldon",
                "/opt/nor vane",
                units_,
                systemctl_,
                ""};
    }

    std::string Unit(const std::string& name = "Heraldon") const {
        return units_ + "/" + name + ".service";
    }
    // The enabling link that install creates by hand; no "systemctl enable" appears among the
    // calls.
    std::string Link(const std::string& name = "Heraldon") const {
        return units_ + "/multi-user.target.wants/" + name + ".service";
    }
    // One line per systemctl call. Tests expect an empty string when systemctl never ran.
    std::string Calls() const { return ReadFile(folder_ / "systemctl.calls"); }
    std::string Events() const { return ReadFile(folder_ / "events"); }
    // Counts only the direct entries of the units folder, so even a stray multi-user.target.wants
    // folder would count.
    size_t UnitFolderEntries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(units_), {}));
    }

    TempFolder folder_;
    std::string units_ = folder_ / "units";
    std::string systemctl_ = folder_ / "systemctl";
    // Sets HERALDON_EVENT_SINK for as long as the fixture lives, so each test reads only its own
    // events.
    ScopedEnv sink_{"HERALDON_EVENT_SINK", folder_ / "events"};
};

// Only argv[1] decides. It must be exactly '-' or '/' followed by 'i' or 'u' in either case. So
// {"/I", "-u"} installs, while {"-x", "-i"} and "-iu" do nothing.
TEST(ServiceCommandLine, OnlyTheFirstArgumentCountsInAnyCase) {
    struct Case {
        std::vector<const char*> args;
        ServiceCommand expected;
    };
    const Case cases[] = {
        {{"-i"}, ServiceCommand::Install},    {{"/i"}, ServiceCommand::Install},
        {{"-I"}, ServiceCommand::Install},    {{"/I", "-u"}, ServiceCommand::Install},
        {{"-u"}, ServiceCommand::Remove},     {{"/U"}, ServiceCommand::Remove},
        {{"-U"}, ServiceCommand::Remove},     {{}, ServiceCommand::None},
        {{""}, ServiceCommand::None},         {{"i"}, ServiceCommand::None},
        {{"-iu"}, ServiceCommand::None},      {{"--i"}, ServiceCommand::None},
        {{"-x", "-i"}, ServiceCommand::None}, {{"\\i"}, ServiceCommand::None},
    };
    for (const Case& c : cases) {
        // argv[0] is prepended because the parser looks past the program name, as it would in
        // main.
        std::vector<const char*> argv{"heraldon"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The first argument, or "(none)", is streamed so that a failing case can be identified.
        EXPECT_EQ(ParseServiceCommand(static_cast<int>(argv.size()), argv.data()), c.expected)
            << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST_F(ServiceInstall, WritesAnEnabledNotifyUnitAndReloadsSystemd) {
    // A restrictive umask proves that install sets the unit's mode itself. The old mask is
    // restored at once so later tests are not affected.
    mode_t oldMask = ::umask(077);
    CommandResult result = InstallService(Setup());
    ::umask(oldMask);

    EXPECT_EQ(result.message, "Heraldon installed\n");
    EXPECT_EQ(result.exitCode, 0);
    std::string unit = ReadFile(Unit());
    for (const char* line :
         {"# Norvane Heraldon (Klaxora) Alarm Server", "[Unit]",
          "Description=Heraldon (Klaxora) Server", "After=network-online.target",
          "Wants=network-online.target", "[Service]", "Type=notify",
          "ExecStart=\"/opt/nor vane/heraldon\"", "Environment=HERALDON_SERVICE=1",
          "WorkingDirectory=/opt/nor vane", "TimeoutStopSec=120", "Restart=on-failure", "[Install]",
          "WantedBy=multi-user.target"}) {
        // Putting "\n" before the unit and matching "\n"+line+"\n" demands whole lines, including
        // the first one. For example, "Type=notify" would not match "Type=notifyX", and the last
        // line must end in a newline.
        EXPECT_NE(("\n" + unit).find("\n" + std::string(line) + "\n"), std::string::npos)
            << line << " missing in:\n"
            << unit;
    }
    // systemd reads units as root, but "systemctl cat" and every user must read it too.
    EXPECT_EQ(fs::status(Unit()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    // ASSERT stops the test before read_symlink, which throws when the link is missing.
    ASSERT_TRUE(fs::is_symlink(Link()));
    EXPECT_EQ(fs::read_symlink(Link()), Unit());
    // Exactly one call is made: the reload after writing the unit.
    EXPECT_EQ(Calls(), "daemon-reload\n");
    EXPECT_EQ(Events(), "100 information service installed: Heraldon\n");
    EXPECT_TRUE(IsInstalled(Setup()));
}

// UnitText only builds text, so the unit folder "/u" and the empty systemctl are never touched.
// Every '%' is doubled, for example "/srv/50%" becomes "/srv/50%%". Only ExecStart is quoted, with
// '"' and '\' escaped by a backslash.
TEST(ServiceUnitText, ValuesAreQuotedAndEscapedForSystemd) {
    ServiceSetup setup{"Heraldon", "100% \"up\"", "/opt/a\"b\\c%d/heraldon", "/srv/50%", "/u", "", ""};
    std::string unit = UnitText(setup);
    for (const char* line :
         {"Description=100%% \"up\"", "ExecStart=\"/opt/a\\\"b\\\\c%%d/heraldon\"",
          "WorkingDirectory=/srv/50%%"}) {
        EXPECT_NE(unit.find(std::string(line) + "\n"), std::string::npos) << line << " in:\n"
                                                                          << unit;
    }
}

// The Debian package ships a unit of its own (neither enabled nor started); it must start
// the server exactly as the unit "heraldon -i" writes does, in service mode above all.
TEST(ServiceUnitText, ThePackagedUnitIsTheOneInstallWrites) {
    std::string packaged;
    // HERALDON_PACKAGED_UNIT is a path given to the build.
    ASSERT_TRUE(platform::fs::ReadWholeFile(HERALDON_PACKAGED_UNIT, packaged));
    const std::string folder = "/usr/lib/klaxora/heraldon";
    for (size_t at; (at = packaged.find("@HERALDON_PROGRAM_FOLDER@")) != std::string::npos;) {
        // 25 is the length of "@HERALDON_PROGRAM_FOLDER@". The search restarts from the beginning
        // each time, which terminates because the folder text holds no placeholder.
        packaged.replace(at, 25, folder);
    }
    // Drops every line starting with '#', so the two files may carry different comment headers.
    // Empty lines are kept and still have to match.
    auto withoutComments = [](const std::string& text) {
        std::string kept;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // A last line without '\n' is kept up to its final character.
            if (end == std::string::npos) end = text.size() - 1;
            if (text[pos] != '#') kept += text.substr(pos, end + 1 - pos);
            pos = end + 1;
        }
        return kept;
    };
    ServiceSetup setup{"Heraldon", "Heraldon (Klaxora) Server", folder + "/heraldon", folder, "/u",
                       "", ""};
    EXPECT_EQ(withoutComments(packaged), withoutComments(UnitText(setup)));
}

// HasPackageUnit looks for <packageUnitFolder>/<name>.service. A package's unit alone does not
// count as installed, so remove reports "not installed" and leaves it alone.
TEST_F(ServiceInstall, APackageUnitIsInstalledButOnlyOursIsInstalledOrRemoved) {
    ServiceSetup setup = Setup();
    setup.packageUnitFolder = folder_ / "package-units";
    EXPECT_FALSE(HasPackageUnit(setup));
    fs::create_directory(setup.packageUnitFolder);
    WriteFile(setup.packageUnitFolder + "/Heraldon.service", "[Service]\n");
    EXPECT_TRUE(HasPackageUnit(setup));

    // "-u" leaves the package's unit alone; "-i" writes ours beside it, which systemd prefers.
    EXPECT_EQ(RemoveService(setup).message, "Heraldon is not installed\n");
    EXPECT_EQ(InstallService(setup).exitCode, 0);
    EXPECT_TRUE(IsInstalled(setup));
    EXPECT_EQ(RemoveService(setup).exitCode, 0);
    // Removing ours left the package's file byte for byte unchanged.
    EXPECT_EQ(ReadFile(setup.packageUnitFolder + "/Heraldon.service"), "[Service]\n");

    // Where the unit folder is given (tests, a chroot), no package folder is looked at.
    ScopedEnv units("HERALDON_UNIT_DIR", units_);
    EXPECT_EQ(SetupFromEnvironment("Heraldon", "").packageUnitFolder, "");
}

// The second install, with a different executable, rewrites nothing and makes no second reload and
// no second event.
TEST_F(ServiceInstall, InstallingTwiceChangesNothing) {
    ASSERT_EQ(InstallService(Setup()).exitCode, 0);
    std::string before = ReadFile(Unit());

    ServiceSetup moved = Setup();
    moved.executable = "/elsewhere/heraldon";
    CommandResult again = InstallService(moved);
    EXPECT_EQ(again.message, "Heraldon is already installed\n");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(ReadFile(Unit()), before);
    EXPECT_EQ(Calls(), "daemon-reload\n");
    EXPECT_EQ(Events(), "100 information service installed: Heraldon\n");
}

// The removal message names the executable that was installed.
TEST_F(ServiceInstall, RemoveDeletesUnitAndLinkOnceThenSaysNotInstalled) {
    ASSERT_EQ(InstallService(Setup()).exitCode, 0);

    CommandResult removed = RemoveService(Setup());
    EXPECT_EQ(removed.message,
              "Heraldon removed. (You must uninstall the program (/opt/nor vane/heraldon) "
              "yourself.)\n");
    EXPECT_EQ(removed.exitCode, 0);
    // symlink_status is used so that a dangling link would also count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Unit())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
    EXPECT_FALSE(IsInstalled(Setup()));
    EXPECT_EQ(Calls(), "daemon-reload\ndaemon-reload\n");

    CommandResult again = RemoveService(Setup());
    EXPECT_EQ(again.message, "Heraldon is not installed\n");
    EXPECT_EQ(again.exitCode, 0);
    // A remove with nothing to remove makes no reload call.
    EXPECT_EQ(Calls(), "daemon-reload\ndaemon-reload\n");
    EXPECT_EQ(Events(),
              "100 information service installed: Heraldon\n"
              "101 information service removed: Heraldon\n");
}

// Each name is rejected with error 22 before anything is written. The names cover an empty name, a
// space, a path, a way out of the folder, a name one character too long, a leading '-' or '.',
// '@', non-ASCII bytes and a newline.
TEST_F(ServiceInstall, NamesSystemdWouldRefuseOrThatLeaveTheFolderAreNeverWritten) {
    // Something a name with a path in it could reach.
    WriteFile(folder_ / "x.service", "not ours");
    for (const std::string& name :
         {std::string(), std::string("a b"), std::string("a/b"), std::string("../x"),
          std::string(248, 'a'), std::string("-i"), std::string(".hidden"), std::string("a@b"),
          std::string("Heral\xc3\xb0on"), std::string("a\nb")}) {
        CommandResult result = InstallService(Setup(name));
        EXPECT_EQ(result.message, name + " failed to install. Error 22\n") << name;
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_FALSE(IsInstalled(Setup(name))) << name;
        EXPECT_EQ(RemoveService(Setup(name)).message, name + " is not installed\n") << name;
    }
    // Not even the multi-user.target.wants folder was created.
    EXPECT_EQ(UnitFolderEntries(), 0u);
    EXPECT_EQ(ReadFile(folder_ / "x.service"), "not ours");
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Events(), "");

    // The longest name that still fits, and every character systemd allows.
    for (const std::string& name : {std::string(247, 'a'), std::string("Az09:-_.\\x")}) {
        EXPECT_EQ(InstallService(Setup(name)).message, name + " installed\n");
    }
}

// Each case blocks a different step with its own errno. Whichever step fails, no unit file
// remains, and no reload or event happens.
TEST_F(ServiceInstall, AFailureHalfWayLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int error;
    };
    const Case cases[] = {
        {"no unit folder", [&] { fs::remove(units_); }, ENOENT},
        {"wants folder is a file", [&] { WriteFile(units_ + "/multi-user.target.wants", ""); },
         ENOTDIR},
        {"link taken by another unit",
         [&] {
             fs::create_directory(units_ + "/multi-user.target.wants");
             // The target need not exist; any link not pointing at our unit blocks install with
             // EEXIST.
             fs::create_symlink("/lib/systemd/system/other.service", Link());
         },
         EEXIST},
    };
    for (const Case& c : cases) {
        // The units folder is rebuilt for every case so one case's obstacle never carries into the
        // next.
        fs::remove_all(units_);
        fs::create_directory(units_);
        c.arrange();
        CommandResult result = InstallService(Setup());
        EXPECT_EQ(result.message,
                  "Heraldon failed to install. Error " + std::to_string(c.error) + "\n")
            << c.what;
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(Unit()))) << c.what;
        EXPECT_FALSE(IsInstalled(Setup())) << c.what;
    }
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Events(), "");

    // With the obstacle gone the next attempt installs rather than finding a half install.
    fs::remove_all(units_);
    fs::create_directory(units_);
    EXPECT_EQ(InstallService(Setup()).message, "Heraldon installed\n");
}

// A link already pointing at our unit is not taken as EEXIST; install keeps it.
TEST_F(ServiceInstall, ALeftOverLinkToTheSameUnitIsKept) {
    fs::create_directory(units_ + "/multi-user.target.wants");
    fs::create_symlink(Unit(), Link());
    EXPECT_EQ(InstallService(Setup()).message, "Heraldon installed\n");
    EXPECT_EQ(fs::read_symlink(Link()), Unit());
}

TEST_F(ServiceInstall, RemoveThatFailsKeepsTheUnitAndSaysWhy) {
    ASSERT_EQ(InstallService(Setup()).exitCode, 0);
    // unlink() refuses a folder even for root, unlike missing permissions.
    fs::remove(Link());
    // A non-empty folder where the link belongs makes removal fail with 21. The unit stays, so
    // IsInstalled remains true.
    fs::create_directories(Link() + "/keep");

    CommandResult result = RemoveService(Setup());
    EXPECT_EQ(result.message, "Could not remove Heraldon. Error 21\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(IsInstalled(Setup()));
    EXPECT_EQ(Events(),
              "100 information service installed: Heraldon\n"
              "102 error service could not be removed: Heraldon\n");
}

TEST_F(ServiceInstall, AFailedReloadIsReportedButTheChangeStays) {
    // The script exits with this status. Install and remove still succeed and only append the
    // note.
    ScopedEnv failing("FAKE_SYSTEMCTL_STATUS", "1");
    std::string note = "Note: \"" + systemctl_ + " daemon-reload\" failed; run it yourself\n";
    EXPECT_EQ(InstallService(Setup()).message, "Heraldon installed\n" + note);
    EXPECT_TRUE(IsInstalled(Setup()));
    // 17 is the length of "Heraldon removed.".
    EXPECT_EQ(RemoveService(Setup()).message.substr(0, 17), "Heraldon removed.");
    EXPECT_FALSE(IsInstalled(Setup()));

    ServiceSetup missing = Setup();
    missing.systemctl = folder_ / "no-such-systemctl";
    // A systemctl that cannot be run gives the same note.
    EXPECT_EQ(InstallService(missing).message, "Heraldon installed\nNote: \"" + missing.systemctl +
                                                   " daemon-reload\" failed; run it yourself\n");

    // Without systemd there is nobody to tell.
    ServiceSetup quiet = Setup("Quiet");
    quiet.systemctl.clear();
    EXPECT_EQ(InstallService(quiet).message, "Quiet installed\n");
    // Two calls only: the failing install and the failing remove. The missing program never ran,
    // and the empty one was never called.
    EXPECT_EQ(Calls(), "daemon-reload\ndaemon-reload\n");
}

TEST_F(ServiceInstall, SetupComesFromTheRunningProgramAndTheEnvironment) {
    {
        ScopedEnv unitDir("HERALDON_UNIT_DIR", units_);
        ScopedEnv systemctl("HERALDON_SYSTEMCTL", systemctl_);
        ServiceSetup setup = SetupFromEnvironment("Name", "Display");
        EXPECT_EQ(setup.serviceName, "Name");
        EXPECT_EQ(setup.displayName, "Display");
        EXPECT_EQ(setup.unitFolder, units_);
        EXPECT_EQ(setup.systemctl, systemctl_);
        // The executable is the running test binary, and its folder is the program folder.
        EXPECT_EQ(setup.executable, fs::read_symlink("/proc/self/exe").string());
        EXPECT_EQ(setup.programFolder, fs::path(setup.executable).parent_path().string());
    }
    // nullptr unsets the variable for the rest of the test.
    ScopedEnv unitDir("HERALDON_UNIT_DIR", nullptr);
    ScopedEnv systemctl("HERALDON_SYSTEMCTL", nullptr);
    ServiceSetup setup = SetupFromEnvironment("Name", "Display");
    EXPECT_EQ(setup.unitFolder, "/etc/systemd/system");
    // The default systemctl is used only where /run/systemd/system is a folder; otherwise it is
    // empty and never called.
    EXPECT_EQ(setup.systemctl, fs::is_directory("/run/systemd/system") ? "systemctl" : "");
}

TEST_F(ServiceInstall, TheCommandLineInstallsAndRemovesThroughTheServiceObject) {
    ScopedEnv unitDir("HERALDON_UNIT_DIR", units_);
    ScopedEnv systemctl("HERALDON_SYSTEMCTL", systemctl_);
    CHeraldon_Service service;  // named "Heraldon" without an ini file
    const char* install[] = {"heraldon", "-I"};
    const char* remove[] = {"heraldon", "/U"};
    const char* none[] = {"heraldon", "-x"};

    // false means the argument was not a service command, so the caller goes on to run normally.
    EXPECT_FALSE(service.HandleCommandLine(2, none));
    EXPECT_FALSE(service.IsInstalled());
    EXPECT_TRUE(service.HandleCommandLine(2, install));
    EXPECT_EQ(service.ExitCode(), 0);
    EXPECT_TRUE(service.IsInstalled());
    EXPECT_TRUE(service.HandleCommandLine(2, remove));
    EXPECT_EQ(service.ExitCode(), 0);
    EXPECT_FALSE(service.IsInstalled());

    // A failure is the process's exit status, so scripts notice it.
    fs::remove_all(units_);
    EXPECT_TRUE(service.HandleCommandLine(2, install));
    EXPECT_EQ(service.ExitCode(), 1);
}

}  // namespace
}  // namespace heraldon::service
