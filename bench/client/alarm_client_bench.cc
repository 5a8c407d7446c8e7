// The operator side at plant scale: one control takes in a list of a million alarms and
// then a flood of status changes, through the whole connection (framing, decoding, the
// model's texts and counters). Run a Release build:
//
//   build-rel/bench/alarm_client_bench --benchmark_repetitions=5
//
// ns_per_record is the CPU time per packet (the machine may be shared), bytes_per_alarm the
// heap the model holds per alarm after the list (malloc's own count, so the figure is exact
// and repeatable), core_share the part of one core that a flood of 100 000 status changes a
// second takes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/alarm_session.h"
#include "client/core/testing/fake_tcp_client.h"
#include "client/core/testing/server_packets.h"

namespace {

using namespace alarmcore;
using namespace alarmcore::testing;

constexpr int kAlarms = 1000000;
constexpr int kStatusChanges = 100000;  // one second of a flood of 100 000 changes a second
constexpr size_t kArrival = 64 * 1024;  // bytes per delivery, as a socket hands them over

const std::vector<SourceEntry> kSources = {{"System", "", 0, true, true}, {"Plant", "", 1, true, true}};

int32_t HandleOf(int i) { return (1 << 24) | i; }

// The list as the server sends it, in arrival-sized pieces.
const std::vector<std::string>& ListArrivals() {
    static const std::vector<std::string> arrivals = [] {
        std::vector<std::string> out;
        std::string bytes;
        for (int i = 0; i < kAlarms; ++i) {
            protocol::ObjectBlock b = SampleAlarm(HandleOf(i), "PLANT.AREA" + std::to_string(i % 100) + ".TAG" +
                                                                   std::to_string(i), 1 + i % 4);
            b.Category = i % 10;
            b.Area = i % 50;
            bytes += AlarmFrame(b);
            if (bytes.size() >= kArrival) out.push_back(std::move(bytes)), bytes.clear();
        }
        bytes += Frame(protocol::PACKET_TYPE_ALARMS_END);
        out.push_back(std::move(bytes));
        return out;
    }();
    return arrivals;
}

const std::vector<std::string>& StatusArrivals() {
    static const std::vector<std::string> arrivals = [] {
        std::vector<std::string> out;
        std::string bytes;
        for (int i = 0; i < kStatusChanges; ++i) {
            protocol::StatusBlock s = SampleAlarm(0, "", 1 + (i % 4)).Status;
            s.LastAckedBy = "operator";
            bytes += StatusFrame(HandleOf((i * 7919) % kAlarms), s);
            if (bytes.size() >= kArrival) out.push_back(std::move(bytes)), bytes.clear();
        }
        out.push_back(std::move(bytes));
        return out;
    }();
    return arrivals;
}

struct Control {
    FakeTcpClient c0, c1;
    IConnectionObserver observer;
    AlarmSession session{ControlKind::ListView, c0, c1, observer};

    Control() {
        session.connection.SetServerAddress("server");
        session.connection.SetServerPort(49877);
        session.connection.Tick(50);
        c0.Accept();
        c0.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1) +
                   FileFrames("[Category]\n1=Larm A\n2=Larm B\n[Area]\n1=Norr\n") + FileFrames("") +
                   FileFrames("") + FileFrames(""));
    }
    void Deliver(const std::vector<std::string>& arrivals) {
        for (const std::string& bytes : arrivals) c0.Deliver(bytes);
    }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

// CPU time of this thread: the machine is shared, and waiting for a core is not work.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ApplyAlarmList(benchmark::State& state) {
    const auto& arrivals = ListArrivals();
    for (auto _ : state) {
        const size_t before = HeapInUse();
        auto control = std::make_unique<Control>();
        const double start = CpuSeconds();
        control->Deliver(arrivals);
        const double seconds = CpuSeconds() - start;
        state.PauseTiming();
        if (control->session.model.Size() != static_cast<size_t>(kAlarms)) state.SkipWithError("alarms lost");
        state.counters["ns_per_record"] = seconds * 1e9 / kAlarms;
        state.counters["bytes_per_alarm"] = static_cast<double>(HeapInUse() - before) / kAlarms;
        control.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyAlarmList)->Iterations(1)->Unit(benchmark::kMillisecond);

// One second's worth of a flood of 100 000 changes a second, on a list of a million.
void BM_StatusChangesOnAMillionAlarms(benchmark::State& state) {
    static Control* control = [] {
        auto* c = new Control();
        c->Deliver(ListArrivals());
        return c;
    }();
    const auto& arrivals = StatusArrivals();
    for (auto _ : state) {
        const double start = CpuSeconds();
        control->Deliver(arrivals);
        const double seconds = CpuSeconds() - start;
        state.counters["ns_per_record"] = seconds * 1e9 / kStatusChanges;
        // The share of one core that such a flood takes.
        state.counters["core_share"] = seconds;
    }
}
BENCHMARK(BM_StatusChangesOnAMillionAlarms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
