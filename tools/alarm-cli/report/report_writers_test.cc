/*
 * Builds one hand-made day of alarms and events, computes its report and checks the three writers
 * against it. The terminal text must hold every section and the flood's two count captions. The
 * CSV must start with its header, quote tags and hold the expected rows. The HTML page must have
 * no scripts, escape its tags and pass a Python checker whenever python3 is available.
 */
#include "tools/alarm-cli/report/report_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/alarm-cli/report/report_test_support.h"

namespace alarmreport {
namespace {

using namespace alarmreport::testing;

// A day with a flood, a chattering and a fleeting alarm, three categories and a stale one.
Report SampleReport() {
    ReportInput in;
    in.fromWall = Wall(2026, 1, 10);
    in.toWall = Wall(2026, 1, 11);
    in.nowWall = in.toWall;
    const int32_t s = 1 << 24;
    // The tag holds <, & and " to exercise CSV and HTML escaping. It is active and unacknowledged
    // since 30 h before now, past the 24 h stale limit.
    in.alarms[s | 1] = Listed("L1.PUMP<1>&\"A\"", 1, kStateActiveUnacked, in.nowWall - 30 * 3600);
    in.alarms[s | 2] = Listed("L1.LEVEL_HIGH", 2);
    in.alarms[s | 3] = Listed("L1.VALVE", 3);
    // The 15 activations, 20 s apart from 07:00:00, cycle over handles 1–3 and span 280 s, so one
    // 10-minute period holds all 15.
    for (int i = 0; i < 15; ++i) in.events.push_back(Active(s | (1 + i % 3), Wall(2026, 1, 10, 7, 0, 20 * i)));
    for (int i = 0; i < 3; ++i) {
        in.events.push_back(Active(s | 3, Wall(2026, 1, 10, 12, 0, 10 * i)));
        // Three activations 10 s apart each return to inactive 300 ms later within the same
        // second, so handle 3 is fleeting and chattering. Each is acknowledged a minute after it
        // started.
        in.events.push_back(InActive(s | 3, Wall(2026, 1, 10, 12, 0, 10 * i), 300));
        in.events.push_back(Acked(s | 3, Wall(2026, 1, 10, 12, 1, 10 * i)));
    }
    // This handle from source 2 is not in the list and so feeds the "not in the list" category.
    in.events.push_back(Active(0x0200000F, Wall(2026, 1, 10, 15)));
    return ComputeReport(in);
}

TEST(ReportWriters, TheTerminalTableShowsEveryPart) {
    std::string text = TerminalReport(SampleReport());
    for (const char* part : {"Alarm performance report, 2026-01-10 00:00 to 2026-01-11 00:00 (1.0 days)",
                             "Most alarms in 10 minutes", "not met", "Alarm floods", "The 10 most frequent",
                             "Chattering alarms (3 or more activations within 60 s): 1",
                             "Fleeting alarms (back to inactive within 1 s): 1", "Stale alarms",
                             "not in the list", "L1.VALVE"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

// The sample's flood: 15 alarms 20 s apart, a flood from the 11th, so 5 alarms since its
// start beside a peak of 15. Both counts say what they count, in the table and the page.
TEST(ReportWriters, TheFloodTableSaysWhatItsTwoCountsCount) {
    const Report r = SampleReport();
    ASSERT_EQ(r.floods.size(), 1u);
    EXPECT_EQ(r.floods[0].alarms, 5);
    EXPECT_EQ(r.floods[0].peak, 15);
    const std::string text = TerminalReport(r), html = HtmlReport(r);
    for (const std::string& out : {text, html}) {
        EXPECT_NE(out.find("Alarms since start"), std::string::npos) << out;
        EXPECT_NE(out.find("Peak 10 min, lead-up incl."), std::string::npos) << out;
        EXPECT_NE(out.find("the ones before its start that set it off included"), std::string::npos) << out;
    }
}

TEST(ReportWriters, CsvQuotesTagsAndNamesEachBlock) {
    std::string csv = CsvReport(SampleReport());
    // rfind from position 0 can only match at the start, so the header must be the first line.
    EXPECT_EQ(csv.rfind("section,metric,value,target,verdict\n", 0), 0u);
    EXPECT_NE(csv.find("kpi,Most alarms in 10 minutes,15,at most 10,not met\n"), std::string::npos) << csv;
    // Quotes inside the tag are doubled and the whole field is wrapped in quotes.
    EXPECT_NE(csv.find("\"L1.PUMP<1>&\"\"A\"\"\""), std::string::npos);
    // Handle 0x01000003 is source 1's alarm 3, with 8 activations (5 in the flood and 3 at noon),
    // 3 of them in chatter, in 1 episode.
    EXPECT_NE(csv.find("\nchattering,0x01000003,L1.VALVE,8,3,1\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nten_minutes,2026-01-10 07:00,15\n"), std::string::npos);
}

TEST(ReportWriters, ThePageIsWellFormedSelfContainedAndHoldsTheThreeCharts) {
    std::string html = HtmlReport(SampleReport());
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("L1.PUMP&lt;1&gt;&amp;&quot;A&quot;"), std::string::npos);
    // The test is skipped rather than failed when python3 or its xml module is missing.
    if (std::system("python3 -c 'import xml' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    std::string path = ::testing::TempDir() + "alarm_report_test.html";
    std::ofstream(path) << html;
    std::string command = std::string("python3 ") + KLAXORA_SOURCE_DIR +
                          "/tools/alarm-cli/report/check_report_html.py " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace alarmreport
