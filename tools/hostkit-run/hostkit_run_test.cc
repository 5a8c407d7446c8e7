// hostkit-run against the real libhostkit.so: a host without Qt gets its windows on the
// library's private GUI thread, a host with a QApplication (--qt-host) on its own, and a
// host without a usable display gets -1 and lives on, whatever the display variables say.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::ChildProcess;
using testing_support::TempFolder;

// Sets the display variables for the children started in its lifetime.
using Variables = std::map<std::string, std::optional<std::string>>;

class Environment {
public:
    explicit Environment(const Variables& values) {
        for (const auto& [name, value] : values) {
            const char* old = ::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

struct Outcome {
    int status;
    std::string output;   // standard output and error, as they came
    std::string results;  // only the "Call = result" lines
};

std::string ResultLines(const std::string& output) {
    std::istringstream lines(output);
    std::string line, results;
    while (std::getline(lines, line)) {
        size_t equals = line.find(" = ");
        if (equals != std::string::npos && equals > 0 && line.find(' ') == equals) results += line + "\n";
    }
    return results;
}

Outcome RunScript(const std::string& script, const std::vector<std::string>& options = {}) {
    TempFolder folder;
    testing_support::WriteFile(folder / "script", script);
    std::vector<std::string> args = options;
    args.push_back(folder / "script");
    ChildProcess child(HOSTKIT_RUN, args, folder.Path());
    EXPECT_TRUE(child.Started());
    int status = child.WaitForExit(20000);
    EXPECT_TRUE(child.WaitForOutputEnd(5000));
    std::string output = child.Output();
    return {status, output, ResultLines(output)};
}

// A menu with a submenu, shown; and the keys that choose its B (command 502).
const char kMenu[] = R"(DspPopupMenu 0 "Open" 0 0 ""
DspPopupMenu 0 "~Trend" 0 0 ""
DspPopupMenu 0 "More>5" 0 0 ""
DspPopupMenu 5 "A,B" 0 0 ""
DspPopupMenu -1 "" 50 50 ""
)";
const char kMenuKeys[] = "Key Up\nKey Right\nKey Down\nKey Return\n";

const std::string kWindows = std::string(R"(DspEdit "Start" 10 20 120 0
Type "Pump 4"
Key Return
Wait $
GetData $
DspEdit "Keep" -1 -1 0 0
Type "other"
Key Escape
Wait $
GetData $
)") + kMenu + kMenuKeys + "Wait $\nGetData $\n";

const char kWindowsAnswers[] = "GetData = \"Pump 4\"\nDspEdit = 0\nWait = 0\nGetData = \"Keep\"\n";

TEST(HostkitRun, WindowsRunOnTheLibrarysOwnGuiThreadInAHostWithoutQt) {
    Environment offscreen({{"QT_QPA_PLATFORM", std::string("offscreen")},
                           {"LSAN_OPTIONS", std::string("suppressions=" HOSTKIT_RUN_LSAN)}});
    Outcome run = RunScript(kWindows);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.results.find(kWindowsAnswers), std::string::npos) << run.output;
    EXPECT_NE(run.results.find("GetData = \"502\""), std::string::npos) << run.output;
}

TEST(HostkitRun, WindowsRunOnTheHostsGuiThreadInAHostWithAQApplication) {
    Environment offscreen({{"QT_QPA_PLATFORM", std::string("offscreen")}});
    Outcome run = RunScript(kWindows, {"--qt-host"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.results.find(kWindowsAnswers), std::string::npos) << run.output;
    EXPECT_NE(run.results.find("GetData = \"502\""), std::string::npos) << run.output;
}

// A Qt host whose script runs on its GUI thread and polls there without returning to the
// event loop (hostkit-run --qt-gui-thread): IsActive runs the thread's waiting events, so
// the edit box and the menu open at the first poll, take the keys and end. Without that
// the windows never opened and every Wait ran out with the task still active.
TEST(HostkitRun, WindowsWorkForAScriptPollingOnTheHostsOwnGuiThread) {
    Environment offscreen({{"QT_QPA_PLATFORM", std::string("offscreen")}});
    const std::string script = std::string("DspEdit \"Start\" 10 20 120 0\nIsActive $\nType \"Pump 4\"\nKey Return\n"
                                           "Wait $ 3000\nGetData $\n") +
                               kMenu + "IsActive $\n" + kMenuKeys + "Wait $ 3000\nGetData $\n";
    Outcome run = RunScript(script, {"--qt-gui-thread"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.results,
              "DspEdit = 0\nIsActive = 1\nWait = 0\nGetData = \"Pump 4\"\nDspPopupMenu = -1\nDspPopupMenu = -1\n"
              "DspPopupMenu = -1\nDspPopupMenu = -1\nDspPopupMenu = 0\nIsActive = 1\nWait = 0\nGetData = \"502\"\n")
        << run.output;
}

// Qt would end the whole process on each of these; the library must answer -1 instead.
TEST(HostkitRun, WithoutAUsableDisplayTheWindowsFailAndTheHostLivesOn) {
    const Variables displays[] = {
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
        {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-97"}, {"QT_QPA_PLATFORM", std::nullopt}},
        {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}},
        {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "no-such-platform"}},
    };
    for (const auto& display : displays) {
        Environment environment(display);
        Outcome run = RunScript("DspEdit \"x\" 0 0 0 0\nDspPopupMenu 0 \"A\" 0 0 \"\"\nDspPopupMenu -1 \"\" 0 0 \"\"\n"
                            "IsActive 0\nGetVersion \"" HOSTKIT_RUN "\"\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.results.find("DspEdit = -1\nDspPopupMenu = -1\nDspPopupMenu = -1\nIsActive = 0\n"
                                  "GetVersion = \"" KLAXORA_VERSION "\""),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Unable to Create DSPEDIT Thread"), std::string::npos) << run.output;
    }
}

TEST(HostkitRun, AWrongLineStopsTheScriptWithItsNumber) {
    Outcome run = RunScript("IsActive 0\nNoSuchCall 1\nIsActive 1\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("line 2"), std::string::npos) << run.output;
    EXPECT_EQ(run.results, "IsActive = 0\n");
}

}  // namespace
