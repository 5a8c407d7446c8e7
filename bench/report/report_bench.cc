// How long the alarm performance report takes over a plant-sized history: by default 10
// million stored events over 30 days (Active, InActive and Acked of 5 000 tags in 8
// sources, with chattering tags and trip cascades, across the autumn clock change), timed
// from the event list to the computed report and to the three written forms.
//
// usage: alarm-report-bench [--events N] [--runs R] [--html FILE]
// --html writes the page of the last run, for looking at the charts of a month.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "tools/alarm-cli/report/report_metrics.h"
#include "tools/alarm-cli/report/report_writers.h"

namespace {

using namespace alarmreport;
using Clock = std::chrono::steady_clock;

int64_t Wall(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return static_cast<int64_t>(timegm(&tm));
}

ReportInput MakeInput(int64_t events) {
    constexpr int kSources = 8, kTagsPerSource = 625;
    ReportInput in;
    in.fromWall = Wall(2026, 10, 10);
    in.toWall = Wall(2026, 11, 9);
    in.nowWall = in.toWall;
    in.shifts = {{Wall(2026, 10, 25) + 3 * 3600, Wall(2026, 10, 25) + 2 * 3600}};
    std::mt19937_64 random(24);
    const int64_t span = in.toWall - in.fromWall;
    // Each activation brings its return to normal and its acknowledgement.
    const int64_t activationsPerSource = events / 3 / kSources;
    for (int s = 1; s <= kSources; ++s) {
        std::vector<Event> stream;
        stream.reserve(static_cast<size_t>(activationsPerSource * 3 + 3));
        std::uniform_int_distribution<int64_t> when(0, span - 1);
        std::uniform_int_distribution<int> tag(1, kTagsPerSource);
        std::uniform_int_distribution<int> ms(0, 999);
        std::exponential_distribution<double> hold(1.0 / 120), ack(1.0 / 90);
        for (int64_t i = 0; i < activationsPerSource; ++i) {
            // One in fifty activations belongs to a cascade: 30 tags within a few seconds.
            int64_t t = in.fromWall + when(random);
            int32_t handle = (s << 24) | tag(random);
            if (i % 50 == 0) t = in.fromWall + (t - in.fromWall) / 3600 * 3600;
            // Tag 1 of every source chatters: a second apart.
            if (i % 97 == 0) handle = (s << 24) | 1;
            stream.push_back({t, handle, static_cast<int16_t>(ms(random)), kEventActive});
            stream.push_back({t + static_cast<int64_t>(hold(random)), handle, static_cast<int16_t>(ms(random)),
                              kEventInActive});
            stream.push_back({t + static_cast<int64_t>(ack(random)) + 1, handle, 0, kEventAcked});
        }
        // The server returns a source's events in the order it stored them.
        std::stable_sort(stream.begin(), stream.end(),
                         [](const Event& a, const Event& b) { return a.wallTime < b.wallTime; });
        in.events.insert(in.events.end(), stream.begin(), stream.end());
    }
    for (int s = 1; s <= kSources; ++s) {
        for (int t = 1; t <= kTagsPerSource; ++t) {
            AlarmInfo& a = in.alarms[(s << 24) | t];
            a.tag = "S" + std::to_string(s) + ".TAG" + std::to_string(t);
            a.category = 1 + t % 3;
            a.state = t % 40 == 0 ? kStateActiveUnacked : 0;
            a.activeTime = in.toWall - 3 * 86400;
        }
    }
    return in;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The processor time of this process: on a machine shared with other work the wall-clock
// figure says more about the neighbours than about the report.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Summary(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %8.0f ms   min %8.0f ms   max %8.0f ms\n", what, times[times.size() / 2],
                times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    int64_t events = 10'000'000;
    int runs = 5;
    const char* html = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts("usage: alarm-report-bench [--events N] [--runs R] [--html FILE]\n"
                      "Times the alarm performance report over N generated events in 30 days\n"
                      "(default 10 000 000), R runs (default 5).\n"
                      "  --html FILE  write the page of the last run\n"
                      "  REPORT_BENCH_TEXT=1 in the environment prints its table");
            return 0;
        }
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--html") == 0) html = argv[i + 1];
        if (std::strcmp(argv[i], "--events") == 0) events = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    std::printf("building %lld events over 30 days...\n", static_cast<long long>(events));
    ReportInput input = MakeInput(events);
    std::vector<double> compute, cpu, write;
    Report report;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        double cpuStart = CpuMs();
        report = ComputeReport(input);
        cpu.push_back(CpuMs() - cpuStart);
        auto computed = Clock::now();
        size_t bytes = TerminalReport(report).size() + CsvReport(report).size() + HtmlReport(report).size();
        auto written = Clock::now();
        compute.push_back(Ms(computed - start));
        write.push_back(Ms(written - computed));
        if (bytes == 0) return 1;
    }
    std::printf("%lld events, %lld alarms, %zu floods, %zu chattering, %zu fleeting; %d runs\n",
                static_cast<long long>(report.eventsRead), static_cast<long long>(report.alarms),
                report.floods.size(), report.chattering.size(), report.fleeting.size(), runs);
    Summary("metrics (events to report)", compute);
    Summary("  of it processor time", cpu);
    Summary("table, CSV and page written", write);
    if (std::getenv("REPORT_BENCH_TEXT") != nullptr) std::fputs(TerminalReport(report).c_str(), stdout);
    if (html != nullptr) {
        std::FILE* f = std::fopen(html, "wb");
        std::string page = HtmlReport(report);
        if (f == nullptr || std::fwrite(page.data(), 1, page.size(), f) != page.size()) return 1;
        std::fclose(f);
    }
    return 0;
}
