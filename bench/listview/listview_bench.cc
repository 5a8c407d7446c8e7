// listview-bench: the alarm list under a flood, as an operator's screen sees it. A server
// on a thread of its own (the client protocol over loopback) hands a ListView 100 000
// alarms, then 10 000 status changes a second for 30 s; the list is shown and repainted as
// in the control room. Run a Release build on a display (or under xvfb-run):
//
//   xvfb-run -a build-rel/bench/listview-bench [--alarms N] [--rate R] [--seconds S] [--new-times]
//
// With --new-times an alarm that turns active gets a new activation time, so under the
// default sort (newest activation first) its row moves to the top, as in a plant.
//
// Reported: the time until the list shows; the user-interface thread's busy time in each
// 50 ms window (everything it does: reading the socket, decoding, the model, the rows, the
// tick, painting), as wall-clock time and as the thread's processor time; repaints of the grid per second; and for each change the time from the
// server writing it to the end of the first repaint of the grid after the change was
// applied (the operator sees it then).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCommandLineParser>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/testing/server_packets.h"
#include "client/qt/list_view.h"
#include "protocol/client_protocol.h"

namespace {

using namespace alarmcore;
using namespace alarmcore::testing;
using Clock = std::chrono::steady_clock;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

int32_t HandleOf(int i) { return (1 << 24) | i; }

struct Options {
    int alarms = 100000;
    int rate = 10000;
    int seconds = 30;
    bool newTimes = false;  // an alarm that turns active gets a new activation time
};

// The server side: accepts one control, answers its session start, sends the list and then
// the flood. sendUs[seq] is when status seq went out.
class FloodServer {
public:
    FloodServer(const Options& o, std::string settings) : m_o(o), m_settings(std::move(settings)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        sendUs.assign(static_cast<size_t>(o.rate) * o.seconds + 1, 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~FloodServer() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        if (m_client >= 0) ::close(m_client);
    }
    int Port() const { return m_port; }

    std::vector<int64_t> sendUs;
    std::atomic<int64_t> listSentUs{0};
    std::atomic<int64_t> floodStartUs{0};
    std::atomic<bool> floodDone{false};
    std::atomic<int> sent{0};

private:
    bool Send(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = ::send(m_client, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    void Run() {
        m_client = ::accept(m_listen, nullptr, nullptr);
        if (m_client < 0) return;
        // The control reads the files in the order it asked for them.
        std::string start = WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "Bench plant", 1, true, true}}) +
                            ServerInfoFrame(1) + FileFrames(m_settings) + FileFrames("") + FileFrames("") +
                            FileFrames("");
        std::string list;
        for (int i = 0; i < m_o.alarms; ++i) {
            protocol::ObjectBlock b = SampleAlarm(HandleOf(i), "PLANT.AREA" + std::to_string(i % 100) + ".TAG" +
                                                                   std::to_string(i), 1 + i % 4);
            b.Category = 1 + i % 3;
            b.Area = 1 + i % 5;
            b.Description = "Bench alarm " + std::to_string(i) + " of area " + std::to_string(1 + i % 5);
            list += AlarmFrame(b);
        }
        list += Frame(protocol::PACKET_TYPE_ALARMS_END);
        if (!Send(start)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the settings load
        if (!Send(list)) return;
        listSentUs = NowUs();
        std::this_thread::sleep_for(std::chrono::seconds(2));

        // The flood: every millisecond what is due, so the rate holds evenly.
        const int64_t start_us = NowUs();
        floodStartUs = start_us;
        const int total = m_o.rate * m_o.seconds;
        int seq = 0;
        uint32_t mix = 12345;
        while (!m_stop && seq < total) {
            int64_t due = (NowUs() - start_us) * m_o.rate / 1000000;
            std::string bytes;
            for (; seq < std::min<int64_t>(due, total); ++seq) {
                mix = mix * 1103515245u + 12345u;
                protocol::StatusBlock s = SampleAlarm(0, "", static_cast<int32_t>((mix >> 16) % 5)).Status;
                s.Paging = seq + 1;
                // A new activation time moves the row in a list sorted by it (the default sort).
                if (m_o.newTimes && s.State == 1) s.ActiveTime += 1 + seq / m_o.rate;
                bytes += StatusFrame(HandleOf(static_cast<int>((mix >> 8) % static_cast<uint32_t>(m_o.alarms))), s);
                sendUs[static_cast<size_t>(seq + 1)] = NowUs();
            }
            if (!bytes.empty() && !Send(bytes)) return;
            sent = seq;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        floodDone = true;
        while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    Options m_o;
    std::string m_settings;
    int m_listen = -1, m_client = -1, m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The user-interface thread's own processor time: on a shared machine the wall-clock busy
// time also counts the time other processes held the processor.
int64_t ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Time spent handling events on the user-interface thread, outermost calls only: wall clock
// and the thread's processor time.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        int64_t t0 = NowUs(), c0 = ThreadCpuUs();
        bool r = QApplication::notify(receiver, event);
        busyUs += NowUs() - t0;
        cpuUs += ThreadCpuUs() - c0;
        --m_depth;
        return r;
    }
    int64_t busyUs = 0;
    int64_t cpuUs = 0;

private:
    int m_depth = 0;
};

// Times each repaint of the grid, and notes the newest change applied before it began.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_inside) return false;
        m_inside = true;
        const int applied = appliedSeq;
        QCoreApplication::sendEvent(watched, event);
        const int64_t end = NowUs();
        m_inside = false;
        ++paints;
        paintEnds.push_back({applied, end});
        return true;
    }
    int appliedSeq = 0;
    int paints = 0;
    std::vector<std::pair<int, int64_t>> paintEnds;

private:
    bool m_inside = false;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    // Help needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::puts("usage: listview-bench [--alarms N] [--rate R] [--seconds S]\n"
                      "A ListView fed by a loopback server: N alarms (100000), then R status changes\n"
                      "a second (10000) for S seconds (30). Needs a display: run it under xvfb-run -a.");
            return 0;
        }
    }
    TimedApp app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption alarms("alarms", "Alarms in the list.", "n", "100000");
    QCommandLineOption rate("rate", "Status changes per second.", "n", "10000");
    QCommandLineOption seconds("seconds", "Length of the flood.", "s", "30");
    QCommandLineOption newTimes("new-times", "Alarms that turn active get a new activation time (rows move).");
    parser.addOptions({alarms, rate, seconds, newTimes});
    parser.process(app);
    Options o{parser.value(alarms).toInt(), parser.value(rate).toInt(), parser.value(seconds).toInt(),
              parser.isSet(newTimes)};

    std::ifstream file(KLAXORA_SOURCE_DIR "/config/Templates/AlarmListView.org", std::ios::binary);
    std::stringstream settings;
    settings << file.rdbuf();
    setenv("XDG_CONFIG_HOME", "/tmp/klaxora-listview-bench", 1);

    FloodServer server(o, settings.str());
    alarmqt::ListView view;
    view.resize(1400, 700);
    view.show();
    PaintWatch watch;
    view.Grid()->viewport()->installEventFilter(&watch);
    QObject::connect(&view, &alarmqt::ListView::AlarmStateChange, &view, [&](int handle) {
        int seq = view.GetAlarmProperty(handle, 24).toInt();  // the change's number rides in Paging
        if (seq > watch.appliedSeq) watch.appliedSeq = seq;
    });
    view.SetServerAddress("127.0.0.1");
    view.SetServerPort(server.Port());

    const int64_t t0 = NowUs();
    int64_t listShownUs = 0;
    std::vector<double> busyPerWindowMs, cpuPerWindowMs;
    int64_t lastCpu = 0;
    std::vector<std::pair<int64_t, int>> paintsAt;
    int64_t lastBusy = 0, windowStart = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.start(50);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (listShownUs == 0 && server.listSentUs > 0 && view.List().VisibleCount() > 0 && watch.paints > 0)
            listShownUs = NowUs();
        if (server.floodStartUs > 0 && windowStart == 0) {
            windowStart = NowUs();
            lastBusy = app.busyUs;
            lastCpu = app.cpuUs;
        } else if (windowStart > 0 && !server.floodDone) {
            busyPerWindowMs.push_back((app.busyUs - lastBusy) / 1000.0);
            cpuPerWindowMs.push_back((app.cpuUs - lastCpu) / 1000.0);
            lastBusy = app.busyUs;
            lastCpu = app.cpuUs;
        }
        if (server.floodDone && watch.appliedSeq >= server.sent) app.quit();
        if (NowUs() - t0 > (o.seconds + 60) * 1000000LL) app.quit();
    });
    app.exec();

    // Latency: each change to the end of the first repaint that began after it was applied.
    std::vector<double> latencyMs;
    size_t p = 0;
    const auto& ends = watch.paintEnds;
    for (int seq = 1; seq <= server.sent; ++seq) {
        while (p < ends.size() && ends[p].first < seq) ++p;
        if (p == ends.size()) break;
        latencyMs.push_back((ends[p].second - server.sendUs[static_cast<size_t>(seq)]) / 1000.0);
    }
    int floodPaints = 0;
    for (const auto& e : ends)
        if (e.second >= server.floodStartUs) ++floodPaints;
    std::printf("alarms %d, %d changes/s for %d s (%d sent, %d applied)\n", o.alarms, o.rate, o.seconds,
                server.sent.load(), watch.appliedSeq);
    std::printf("list shown after %.2f s (sent in %.2f s)\n", (listShownUs - t0) / 1e6,
                (server.listSentUs - t0) / 1e6);
    std::printf("UI busy per 50 ms: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu windows)\n",
                Percentile(busyPerWindowMs, 0.5), Percentile(busyPerWindowMs, 0.99),
                Percentile(busyPerWindowMs, 1.0), busyPerWindowMs.size());
    std::printf("UI processor time per 50 ms: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                Percentile(cpuPerWindowMs, 0.5), Percentile(cpuPerWindowMs, 0.99), Percentile(cpuPerWindowMs, 1.0));
    std::printf("repaints per second during the flood: %.1f\n", floodPaints / double(o.seconds));
    std::printf("change to repaint: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", Percentile(latencyMs, 0.5),
                Percentile(latencyMs, 0.99), Percentile(latencyMs, 1.0));
    return 0;
}
