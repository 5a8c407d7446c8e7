// alarm-cli report against a real server fed by two simulated Alarm Sources, one with a
// chattering tag and one with trip cascades: the report must find the chatter, the fleeting
// alarms and the floods, and its page must be a well-formed one with its three charts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/e2e/heraldon_fixture.h"
#include "tests/support/free_ports.h"

namespace {

using testing_support::ChildProcess;
using testing_support::HeraldonInstallation;
using testing_support::WriteFile;

// Waits on the server and on alarm-cli use this; the simulators get it plus their run time, so
// 20000 + 16 * 1000 = 36000 ms.
constexpr int kTimeoutMs = 20000;
// Passed to each simulator as its run length, so both exit by themselves and WaitForExit can
// return.
constexpr int kSimulatedSeconds = 16;

// The CSV rows of one section, each split into its fields (no field here holds a comma).
std::vector<std::vector<std::string>> Section(const std::string& csv, const std::string& name) {
    // Each returned row keeps the section name as field 0, so the tests below read the report's
    // own fields from index 1 on.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines that start with the name followed by a comma count, so a section named
        // "flood" does not pick up lines of another section that merely begins with those letters.
        if (line.rfind(name + ",", 0) != 0) continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ',')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Looks up the first row whose field 1 is the metric and that is long enough to have the column;
// returns an empty string when there is none, which compares unequal to "not met" and reads as 0
// through atoi.
std::string Field(const std::vector<std::vector<std::string>>& rows, const std::string& metric, size_t column) {
    for (const auto& row : rows) {
        if (row.size() > column && row[1] == metric) return row[column];
    }
    return "";
}

// Each test gets a fresh installation with two configured sources, Chatter and Bursts, and a
// running server started in SetUp.
class AlarmReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three free ports: one for Alarm Sources, one for clients and one for the Tessel
        // listener.
        std::vector<uint16_t> ports = testing_support::FreePorts(3);
        sourcePort_ = ports[0];
        clientPort_ = ports[1];
        WriteFile(installation_.Folder("Heraldon.ini"),
                  "[General]\nDataPath=data\nAlarmSourcePort=" + std::to_string(ports[0]) +
                      "\nClientListenPort=" + std::to_string(ports[1]) + "\nTesselListenPort=" +
                      std::to_string(ports[2]) + "\nMaxStoredEventsPerHour=-1\n");
        server_ = installation_.Start();
        // The simulators are started only after this line appears, so they find the source port
        // already listening.
        ASSERT_TRUE(server_->WaitForOutput("Waiting for new Alarm Source connections", kTimeoutMs))
            << server_->Output();
    }

    // Both simulators use the same seed; the pattern, rate and tag count are what tell them apart.
    std::unique_ptr<ChildProcess> Simulate(const std::string& name, const std::string& pattern,
                                           const std::string& rate, const std::string& tags) {
        return std::make_unique<ChildProcess>(
            SOURCE_SIM_BINARY,
            std::vector<std::string>{"--name", name, "--port", std::to_string(sourcePort_), "--pattern", pattern,
                                     "--rate", rate, "--generate", tags, "--seed", "24", "--duration",
                                     std::to_string(kSimulatedSeconds), "--quiet"},
            installation_.Folder());
    }

    // alarm-cli's exit status and its output.
    int AlarmCli(std::vector<std::string> args, std::string& output) {
        // Every call is pointed at this server's client port, ahead of the caller's own arguments.
        args.insert(args.begin(), {"--port", std::to_string(clientPort_), "--timeout", "20"});
        ChildProcess cli(ALARM_CLI_BINARY, args, installation_.Folder());
        int status = cli.WaitForExit(kTimeoutMs);
        // The exit status is taken first; the output is read only once it has ended, so Output()
        // holds everything the tool printed.
        cli.WaitForOutputEnd(kTimeoutMs);
        output = cli.Output();
        return status;
    }

    // The index the server gave a source, from alarm-cli sources.
    std::string SourceIndex(const std::string& name) {
        std::string out;
        EXPECT_EQ(AlarmCli({"sources"}, out), 0) << out;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string index, source;
            // Only the first two whitespace-separated words of each line are read: the index, then
            // the source name.
            fields >> index >> source;
            if (source == name) return index;
        }
        return "";
    }

    HeraldonInstallation installation_{"", "[AlarmSource_Chatter]\n[AlarmSource_Bursts]\n"};
    std::unique_ptr<ChildProcess> server_;
    uint16_t sourcePort_ = 0, clientPort_ = 0;
};

TEST_F(AlarmReportTest, FindsTheChatteringTagAndTheFloodsOfTheSimulatedSources) {
    // Chatter: one tag flapping every 150 to 400 ms for 6 to 15 s over a slow background.
    // Bursts: quiet spells of 5 to 15 s, each followed by a cascade of about 20 trips.
    // The report covers the minute or two of this run, so a few seconds of flood weigh.
    std::tm start = platform::clock::CalendarOfLocalTimestamp(platform::clock::LocalNow());
    // The start minute, zero-padded as year-month-day hour:minute, so a later time in the same
    // format compares greater as a plain string.
    char from[32];
    std::snprintf(from, sizeof from, "%04d-%02d-%02d %02d:%02d", start.tm_year + 1900, start.tm_mon + 1,
                  start.tm_mday, start.tm_hour, start.tm_min);
    auto chatter = Simulate("Chatter", "chatter", "0.5", "30");
    auto bursts = Simulate("Bursts", "bursts", "4", "200");
    // Both simulators must have finished before the report runs, so every event they sent is on
    // the server.
    EXPECT_EQ(chatter->WaitForExit(kTimeoutMs + kSimulatedSeconds * 1000), 0) << chatter->Output();
    EXPECT_EQ(bursts->WaitForExit(kTimeoutMs + kSimulatedSeconds * 1000), 0) << bursts->Output();

    const std::string chatterIndex = SourceIndex("Chatter"), burstsIndex = SourceIndex("Bursts");
    ASSERT_FALSE(chatterIndex.empty() || burstsIndex.empty());

    std::string csv;
    // The first report is limited to the Chatter source and has no --from, so it covers what the
    // server holds for that source.
    ASSERT_EQ(AlarmCli({"report", "--csv", "--sources", chatterIndex}, csv), 0) << csv;
    auto chattering = Section(csv, "chattering");
    // Exactly one chattering row is expected, since only one tag flaps at a time.
    ASSERT_EQ(chattering.size(), 1u) << "one tag chatters at a time, for at least 6 s\n" << csv;
    EXPECT_EQ(chattering[0][2].rfind("TAG", 0), 0u) << csv;
    EXPECT_GE(std::atoi(chattering[0][4].c_str()), 8) << "flips for 6 s or more, activations 0.3 to 0.8 s apart";
    auto fleeting = Section(csv, "fleeting");
    ASSERT_FALSE(fleeting.empty()) << csv;
    // The first fleeting row must name the same tag as the chattering row.
    EXPECT_EQ(fleeting[0][2], chattering[0][2]) << "the chattering tag is back to normal within 0.4 s";
    EXPECT_EQ(Field(Section(csv, "kpi"), "Chattering alarms", 4), "not met");
    auto top = Section(csv, "top10");
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0][3], chattering[0][2]) << "the flapping tag is the most frequent alarm";

    std::string page = installation_.Folder("report.html");
    // The second report is limited to Bursts and starts at this run's minute; it reuses the csv
    // string and also writes the HTML page.
    ASSERT_EQ(AlarmCli({"report", "--csv", "--sources", burstsIndex, "--from", from, "--html", page}, csv), 0) << csv;
    auto floods = Section(csv, "flood");
    ASSERT_FALSE(floods.empty()) << csv;
    // A string comparison, valid because both sides use the zero-padded date format above.
    EXPECT_GE(floods[0][1], std::string(from)) << "the flood lies in this run";
    EXPECT_GT(std::atoi(floods[0][4].c_str()), 0) << csv;
    EXPECT_GT(std::atoi(Field(Section(csv, "kpi"), "Most alarms in 10 minutes", 2).c_str()), 10) << csv;
    EXPECT_EQ(Field(Section(csv, "kpi"), "Time in alarm flood", 4), "not met") << csv;
    EXPECT_FALSE(Section(csv, "category").empty()) << csv;

    // The skip comes after all CSV checks, so those still count when python3 is missing; only the
    // page check is left out.
    if (std::system("python3 -c 'import xml' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    std::string check = std::string("python3 ") + KLAXORA_SOURCE_DIR +
                        "/tools/alarm-cli/report/check_report_html.py " + page;
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
}

TEST_F(AlarmReportTest, RefusesAPeriodThatEndsBeforeItBegins) {
    std::string out;
    // A reversed period must end alarm-cli with status 2 and the message below.
    EXPECT_EQ(AlarmCli({"report", "--from", "2026-05-02", "--to", "2026-05-01"}, out), 2) << out;
    EXPECT_NE(out.find("--from must be before --to"), std::string::npos) << out;
}

}  // namespace
