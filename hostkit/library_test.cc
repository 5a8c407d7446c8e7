// libhostkit.so as the SCADA runtime sees it: its export table, and the exports called
// through dlopen in a process without Qt and without a display.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "hostkit/loader.h"
#include "tests/support/eventually.h"

namespace {

// The library's defined global symbols, as readelf lists its dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& library) {
    std::set<std::string> names;
    std::string command = "readelf --dyn-syms -W '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string number, value, size, type, bind, visibility, section, name;
        if (!(fields >> number >> value >> size >> type >> bind >> visibility >> section >> name)) continue;
        if (section == "UND" || (bind != "GLOBAL" && bind != "WEAK")) continue;
        names.insert(name.substr(0, name.find('@')));
    }
    ::pclose(pipe);
    return names;
}

struct Hostkit : hostkit::LoadedHostkit {
    bool Load() {
        std::string error = LoadedHostkit::Load(HOSTKIT_LIBRARY);
        if (!error.empty()) ADD_FAILURE() << error;
        return error.empty();
    }

    std::string ResultOf(int16_t task) {
        EXPECT_TRUE(testing_support::Eventually([&] { return IsActive(task) == 0; }, 30000, 5)) << "task " << task;
        return GetData(task);
    }
};

TEST(HostkitLibrary, ExportsExactlyTheSixFunctions) {
    EXPECT_EQ(ExportedSymbols(HOSTKIT_LIBRARY),
              (std::set<std::string>{"DspEdit", "DspPopupMenu", "GetData", "GetVersion", "IsActive", "Ping"}));
}

TEST(HostkitLibrary, ARoundTripThroughDlopenWithoutADisplay) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    Hostkit hostkit;
    ASSERT_TRUE(hostkit.Load());

    EXPECT_STREQ(hostkit.GetVersion(HOSTKIT_LIBRARY), KLAXORA_VERSION);
    int16_t ping = hostkit.Ping("127.0.0.1", 1);
    ASSERT_GE(ping, 0);
    std::string pinged = hostkit.ResultOf(ping);
    EXPECT_TRUE(pinged == "1" || pinged == "-2") << pinged;  // "-2": no ICMP socket here
    // An answer never outlives the next one on the same thread.
    EXPECT_STRNE(hostkit.GetData(ping), "");  // a fetched slot still holds its result
    EXPECT_STREQ(hostkit.GetVersion("/bin/sh"), "");
    EXPECT_STREQ(hostkit.GetVersion(nullptr), "");

    // Without a display the windows fail as the library's failure value, and the process
    // lives on.
    EXPECT_EQ(hostkit.DspEdit("text", 10, 10, 100, 20), -1);
    EXPECT_EQ(hostkit.DspEdit(nullptr, -1, -1, 0, 0), -1);
    EXPECT_EQ(hostkit.DspPopupMenu(0, nullptr, 0, 0, nullptr), -1);
    char item[] = "Open";
    EXPECT_EQ(hostkit.DspPopupMenu(0, item, 0, 0, ""), -1);
    char alignment[] = "AlignCenter";
    EXPECT_EQ(hostkit.DspPopupMenu(-1, alignment, 0, 0, ""), -1);
    EXPECT_EQ(alignment[0], '\0');  // a show call empties the caller's text
    EXPECT_EQ(hostkit.DspPopupMenu(-1, const_cast<char*>(""), 0, 0, ""), -2);  // read-only, left alone
    EXPECT_EQ(hostkit.DspPopupMenu(-2, nullptr, 0, 0, nullptr), -2);
    EXPECT_EQ(hostkit.DspPopupMenu(1000, item, 0, 0, ""), -1);
    for (int16_t task : {int16_t{-1}, int16_t{30}, int16_t{0}}) EXPECT_EQ(hostkit.IsActive(task), 0) << task;
    EXPECT_STREQ(hostkit.GetData(30), "");
    EXPECT_STREQ(hostkit.GetData(-1), "");

    int16_t nameless = hostkit.Ping(nullptr, 1);
    ASSERT_GE(nameless, 0);
    EXPECT_EQ(hostkit.ResultOf(nameless), "-2");
}

// The library stays loaded after dlclose (-z nodelete): a ping still waiting for its
// time-out finishes in code that is still there, and a second dlopen finds its slot.
TEST(HostkitLibrary, AWorkerOutlivesAnUnload) {
    Hostkit first;
    ASSERT_TRUE(first.Load());
    int16_t ping = first.Ping("198.51.100.1", 1);
    ASSERT_GE(ping, 0);
    ::dlclose(first.handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    Hostkit second;
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(second.Ping, first.Ping);
    std::string result = second.ResultOf(ping);
    EXPECT_TRUE(result == "0" || result == "1" || result == "-2") << result;
    ::dlclose(second.handle);
}

}  // namespace
