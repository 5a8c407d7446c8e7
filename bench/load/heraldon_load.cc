// heraldon-load: drives a real Heraldon with S simulated sources x T tags and C clients for
// a bounded time and reports what went in and what came out.
//
//   heraldon-load --server build/bin/heraldon [--sources 1] [--tags 1000] [--clients 10]
//                 [--seconds 10] [--rate 0] [--stalled 0] [--feed 1] [--stalled-feed 0] [--list]
//                 [--standby] [--timeline]
//
// It installs the server in a temporary folder (history storing on, one text-feed reader
// attached), creates every tag first, then floods events. Each event carries its sequence
// number and send time in Custom1, so every client can tell latency and loss.
//
// With --standby the server is the primary of a redundant pair: once its objects are saved
// a secondary starts beside it, and the time until the primary logs that its counterpart
// has every file is the catch-up time. During the flood a probe tag, which the flood never
// touches, changes once a second; the time until the standby's object file holds the new
// value is the replication lag.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "protocol/client_protocol.h"
#include "protocol/frame.h"
#include "protocol/source_protocol.h"

namespace {

using namespace protocol;

// Steady-clock nanoseconds, used for every interval and for the send times carried in Custom1;
// client and sender threads run in this one process, so a receipt time minus a carried send time
// is a valid latency.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Filled from the command line in main, with clamping there: sources 1 to 127, clients 0 to 199,
// tags and seconds at least 1. stalled and stalledFeed count extra connections that never read.
struct Options {
    std::string server;
    int sources = 1;
    int tags = 1000;
    int clients = 10;
    int seconds = 10;
    int rate = 0;  // events per second per source; 0 = as fast as the server takes them
    int stalled = 0;
    int feed = 1;
    int stalledFeed = 0;
    bool list = false;
    bool standby = false;
    bool timeline = false;
};

// Listening on port 0 makes the system pick an unused port, and LocalPort reads back which one.
// main takes five such ports for the server's listeners and for the redundant pair.
uint16_t FreePort() {
    platform::net::Socket s = platform::net::Listen(0);
    return platform::net::LocalPort(s);
}

// Reads frames from a socket; calls handle for each until it returns false or the socket ends.
template <typename Handle>
void ReadFrames(platform::net::Socket& socket, Handle handle) {
    // Starts at 1 MiB and doubles whenever a receive would find no room, so a frame up to
    // NextFrame's 64 MiB limit can still be collected.
    std::vector<uint8_t> buffer(1 << 20);
    size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(buffer.size() * 2);
        long n = socket.Receive(buffer.data() + used, buffer.size() - used);
        // Zero or a negative result (end of stream, or a shutdown from another thread) ends the
        // read; a partial frame left in the buffer is dropped.
        if (n <= 0) return;
        used += static_cast<size_t>(n);
        size_t at = 0;
        Frame frame;
        // Hands out every complete frame in the buffer; a frame whose bytes have not all arrived
        // stops the inner loop and waits for the next receive.
        while (NextFrame(buffer.data() + at, used - at, 64 << 20, frame) == FrameStatus::Ok) {
            if (!handle(frame)) return;
            at += frame.totalSize;
        }
        // Moves the unfinished tail to the front so the next receive appends to it; e.g. 100 bytes
        // used, 80 consumed, leaves 20 bytes at offset 0.
        std::memmove(buffer.data(), buffer.data() + at, used - at);
        used -= at;
    }
}

// Builds one source event for tag number tag: its name is the tag zero-padded to seven digits (tag
// 42 gives "T0000042"), and custom1 is the last field. Creation uses "0:0", the flood "seq:sendNs"
// and the probe "probe-N"; RunClient tells them apart by that text.
std::string EventPayload(int type, int tag, const std::string& custom1) {
    char name[16];
    std::snprintf(name, sizeof name, "T%07d", tag);
    SourcePacketBuilder p;
    p.Signed(type).Unsigned(static_cast<uint32_t>(tag + 1)).Text(name).Text("").Text("Load tag").Text("");
    // The value in the first field cycles 1 to 5 by tag, e.g. tag 7 gives 3.
    p.Signed(1 + tag % 5).Signed(1).Signed(0).Text("").Text("").Text("");
    for (int i = 0; i < 9; ++i) p.Text("");  // times and milliseconds: the server's own
    p.Text(custom1);
    return p.Payload();
}

// One per client thread. received is read by main while the flood runs; latencies and sentAt are
// appended together under lock, so index i of both describes the same sample.
struct ClientStats {
    std::atomic<int64_t> received{0};
    std::vector<int64_t> latencies;  // ns, sampled
    std::vector<int64_t> sentAt;     // ns, of each sample
    std::mutex lock;
};

// Identifies as a client and then either reads every alarm frame (a reading client) or holds the
// connection open without reading until stop (a stalled one), which shows how the server copes
// with a peer whose buffers fill.
void RunClient(uint16_t port, ClientStats& stats, std::atomic<bool>& stop, bool stalled) {
    platform::net::Socket socket = platform::net::Connect("127.0.0.1", port, 5000);
    if (!socket.IsOpen()) return;
    std::string identify = EncodeFrame(PACKET_TYPE_IDENTIFY, ClientPacketBuilder().Int32(kClientOrvik).Payload());
    socket.SendAll(identify.data(), identify.size());
    if (stalled) {
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    // ReadFrames blocks in Receive; shutting the socket down once stop is set makes that receive
    // return and lets the thread end.
    std::thread closer([&] {
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        socket.Shutdown();
    });
    int64_t count = 0;
    // Parses the alarm packet field by field up to Custom1; the five strings after the tag are
    // read into one variable and thrown away.
    ReadFrames(socket, [&](const Frame& f) {
        if (f.type != PACKET_TYPE_ALARM) return true;
        ClientPayloadReader r(f.payload, f.payloadSize);
        int32_t handle, version, area, category, privilege, scada;
        std::string tag, text, custom1;
        r.Int32(handle);
        r.Int32(version);
        r.String(tag);
        for (int i = 0; i < 5; ++i) r.String(text);
        r.Int32(area);
        r.Int32(category);
        r.Int32(privilege);
        r.Int32(scada);
        r.String(custom1);
        size_t colon = custom1.find(':');
        // Skips anything that is not a load tag or carries no colon, which drops the probe's
        // "probe-N" events so they never count toward received.
        if (!r.Ok() || tag.empty() || tag[0] != 'T' || colon == std::string::npos) return true;
        int64_t sent = std::atoll(custom1.c_str() + colon + 1);
        if (sent == 0) return true;  // the object as created, before the flood
        ++count;
        stats.received.store(count);
        // Only every 64th counted event becomes a latency sample, keeping the vectors and the lock
        // cheap under a flood.
        if (count % 64 == 0) {
            std::lock_guard<std::mutex> guard(stats.lock);
            stats.latencies.push_back(NowNs() - sent);
            stats.sentAt.push_back(sent);
        }
        return true;
    });
    closer.join();
}

// Per second of the flood, by send time: how many samples, their p99 and their maximum.
void PrintTimeline(const std::vector<std::unique_ptr<ClientStats>>& stats, int64_t floodStart) {
    // Buckets each sample by whole seconds since floodStart, e.g. a send 2.7 s in falls into
    // second 2. It runs after the client threads have joined, so the vectors are read without
    // their lock.
    std::map<int64_t, std::vector<int64_t>> bySecond;
    for (const auto& client : stats) {
        for (size_t i = 0; i < client->latencies.size(); ++i) {
            bySecond[(client->sentAt[i] - floodStart) / 1000000000LL].push_back(client->latencies[i]);
        }
    }
    std::printf("second  samples  p99 ms    max ms\n");
    for (auto& [second, latencies] : bySecond) {
        std::sort(latencies.begin(), latencies.end());
        // The p99 index is floor(0.99 * (n - 1)), so 200 samples give index 197. Every bucket
        // holds at least one sample because an entry is created only by a push.
        std::printf("%6lld  %7zu  %7.1f  %7.1f\n", static_cast<long long>(second), latencies.size(),
                    static_cast<double>(latencies[static_cast<size_t>(0.99 * (latencies.size() - 1))]) / 1e6,
                    static_cast<double>(latencies.back()) / 1e6);
    }
}

// Counts newline-terminated lines on the text feed as a measure of how much the feed carried.
void RunFeedReader(uint16_t port, std::atomic<int64_t>& lines, std::atomic<bool>& stop) {
    platform::net::Socket socket;
    // Up to 100 attempts 50 ms apart, since the server may not yet listen on the feed port.
    for (int i = 0; i < 100 && !socket.IsOpen(); ++i) {
        socket = platform::net::Connect("127.0.0.1", port, 1000);
        if (!socket.IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    char buffer[65536];
    while (!stop.load()) {
        long n = socket.ReceiveFor(buffer, sizeof buffer, 100);
        // A closed stream (0) or -1 ends the reader; any other negative result carries no bytes,
        // so the loop just checks stop again after the 100 ms wait.
        if (n == 0 || n == -1) return;
        for (long i = 0; i < n; ++i) {
            if (buffer[i] == '\n') ++lines;
        }
    }
}

// A simulated alarm source connection; index 0 is the source that also sends the probe in a
// standby run.
struct Source {
    platform::net::Socket socket;
    int index = 0;
};

// Sends the source's identify packet and waits for the server's refresh request, which is the sign
// the server accepted it. Returns false if the stream ends first. The name must match a section
// written by Install.
bool Identify(Source& s, const std::string& name) {
    std::string frame = EncodeFrame(SOURCE_PACKET_TYPE_IDENTIFY,
                                    SourcePacketBuilder().Text("12290").Text("12291").Text(name).Payload());
    if (!s.socket.SendAll(frame.data(), frame.size())) return false;
    bool accepted = false;
    ReadFrames(s.socket, [&](const Frame& f) {
        if (f.type == SOURCE_PACKET_TYPE_REFRESH_REQUEST) {
            accepted = true;
            return false;
        }
        return true;
    });
    return accepted;
}

// How many lines of the server's log so far contain text.
int CountInLog(const std::string& folder, const std::string& text) {
    // Rereads every file under data/LogFiles on each call, counting matching lines. A missing
    // folder gives an error that is ignored and a count of 0, so the polling loops in main simply
    // keep waiting.
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "data/LogFiles", ignored)) {
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) count += line.find(text) != std::string::npos;
    }
    return count;
}

// Returns VmHWM, the process's peak resident memory in kB as /proc reports it, or -1 when the
// status file or line cannot be read.
int64_t PeakMemoryKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return -1;
}

// Child process: stdin and stdout go to /dev/null, stderr stays attached. The working directory
// becomes the install folder so the relative DataPath=data lands inside it.
pid_t StartServer(const std::string& folder) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        // Distinct exit codes tell a failed chdir (126) from a failed exec (127) in the child's
        // status.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl((folder + "heraldon").c_str(), "heraldon", nullptr);
        ::_exit(127);
    }
    return pid;
}

// Asks the server to stop with SIGTERM and waits up to 600 × 100 ms = 60 s for it to exit, then
// sends SIGKILL and reaps the process in either case.
void StopServer(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 600 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// A program folder with the server, its settings and the load's sources.
std::string Install(const std::string& server, const std::string& settings, int sources) {
    // mkdtemp replaces the X's to create a new directory. The returned folder ends in "/" so every
    // later path is a plain concatenation.
    char pattern[] = "/tmp/heraldon-load-XXXXXX";
    std::string folder = std::string(::mkdtemp(pattern)) + "/";
    std::filesystem::copy_file(server, folder + "heraldon");
    std::ofstream(folder + "Heraldon.ini") << settings;
    std::ofstream list(folder + "AlarmSources.ini");
    // One section per source, AlarmSource_Load1 to AlarmSource_LoadS, matching the names main
    // passes to Identify ("Load" + index + 1).
    for (int s = 1; s <= sources; ++s) list << "[AlarmSource_Load" << s << "]\n";
    return folder;
}

// The first load source's object file.
std::string ObjectFile(const std::string& folder) { return folder + "data/Load1/AlarmObjects.dat"; }

// -1 while the file does not exist yet, which is below every RecordOffset, so the polling loop in
// main keeps waiting.
int64_t FileSize(const std::string& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<int64_t>(size);
}

// Record n of an object file, as stored: a 1 024-byte header, then 2 808 bytes a record.
constexpr int64_t kRecordSize = 2808;
// Byte offset of record n: with 1000 tags the probe record 1000 starts at 1024 + 1000 × 2808 = 2
// 809 024.
int64_t RecordOffset(int64_t n) { return 1024 + n * kRecordSize; }
constexpr int64_t kTagOffset = 4, kCustom1Offset = 1184;

// The text field at offset of record n of the file; "" when it cannot be read.
std::string StoredText(int fd, int64_t n, int64_t offset) {
    // Reads exactly 64 bytes into a zeroed 65-byte array, so the text always ends with a NUL; the
    // string stops at the first NUL in the field.
    char text[65] = {};
    if (::pread(fd, text, 64, RecordOffset(n) + offset) != 64) return {};
    return text;
}

// When each probe change was sent, and when the standby's file first held it.
struct Probes {
    // sentNs and arrivedNs are parallel: entry i is probe i, the sender appends to both at once,
    // and the watcher fills arrivedNs[i] from another thread.
    std::mutex lock;
    std::vector<int64_t> sentNs;      // guarded by lock
    std::vector<int64_t> arrivedNs;   // guarded by lock; 0 while not seen
};

// Watches the probe record in the standby's file until stop, and for up to 15 s more
// while a probe is still missing (a change waits for the primary's next save).
void WatchProbes(const std::string& file, int64_t record, Probes& probes, std::atomic<bool>& stop) {
    // Polls the standby's copy every 2 ms, reading the probe record's Custom1.
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    int64_t stoppedAt = 0;
    for (;;) {
        std::string value = StoredText(fd, record, kCustom1Offset);
        int64_t now = NowNs();
        bool missing = false;
        {
            std::lock_guard<std::mutex> guard(probes.lock);
            // "probe-N" yields N; any other content yields -1 and marks nothing.
            int seen = value.rfind("probe-", 0) == 0 ? std::atoi(value.c_str() + 6) : -1;
            for (size_t i = 0; i < probes.sentNs.size(); ++i) {
                // Every unseen probe up to N counts as arrived now, since the file holds only the
                // newest value: a jump from probe-2 to probe-5 stamps probes 3, 4 and 5 with the
                // same time.
                if (probes.arrivedNs[i] == 0 && static_cast<int>(i) <= seen) probes.arrivedNs[i] = now;
                missing = missing || probes.arrivedNs[i] == 0;
            }
        }
        if (stop.load()) {
            if (stoppedAt == 0) stoppedAt = now;
            // After stop, the watch ends as soon as no probe is missing, or 15 s after stop at the
            // latest.
            if (!missing || now - stoppedAt > 15000000000LL) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd);
}

constexpr const char* kUsage =
    "usage: heraldon-load --server PATH [--sources S] [--tags T] [--clients C] [--seconds N]\n"
    "                     [--rate EVENTS_PER_SOURCE_PER_SEC] [--stalled K] [--feed 0|1]\n"
    "                     [--stalled-feed K] [--list] [--standby] [--timeline]\n";

// Exit code 2 for a bad command line; Help exits with 0.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Runs the heraldon at PATH in a temporary folder on free ports and loads it: S sources\n"
        "(1) x T tags (1000) sending events round-robin, C clients (10) receiving everything,\n"
        "for N seconds (10); prints accepted and delivered events/s, latency and losses.\n"
        "  --rate R          events per second per source (0: as fast as the server takes them)\n"
        "  --stalled K       K more clients that never read\n"
        "  --feed 0|1        one text-feed reader (1)\n"
        "  --stalled-feed K  K text-feed readers that never read\n"
        "  --list            time one alarm list request of every tag\n"
        "  --standby         run a redundant pair: time the standby's catch-up and its lag\n"
        "  --timeline        latency of each second of the flood, to see what a pause coincides with\n"
        "  --help            this text\n",
        stdout);
    return 0;
}

}  // namespace

// Runs the whole load in order: install and start the server, connect and identify the sources,
// create every tag, optionally start a standby, start clients and feed readers, optionally time a
// list request, flood, drain, then report and clean up.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument as the option's value, or yields null when there is
        // none.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") return Help();
        // The three options that take no value set their flag and skip value handling.
        if (a == "--list" || a == "--standby" || a == "--timeline") {
            (a == "--list" ? o.list : a == "--standby" ? o.standby : o.timeline) = true;
            continue;
        }
        // Every other option needs a value; an unknown option also consumes one before reaching
        // Usage.
        if ((v = next()) == nullptr) return Usage();
        // Out-of-range numbers are clamped rather than refused, e.g. --sources 500 becomes 127.
        // Any nonzero --feed turns the feed on.
        if (a == "--server") o.server = v;
        else if (a == "--sources") o.sources = std::max(1, std::min(127, std::atoi(v)));
        else if (a == "--tags") o.tags = std::max(1, std::atoi(v));
        else if (a == "--clients") o.clients = std::max(0, std::min(199, std::atoi(v)));
        else if (a == "--seconds") o.seconds = std::max(1, std::atoi(v));
        else if (a == "--rate") o.rate = std::max(0, std::atoi(v));
        else if (a == "--stalled") o.stalled = std::max(0, std::atoi(v));
        else if (a == "--feed") o.feed = std::atoi(v);
        else if (a == "--stalled-feed") o.stalledFeed = std::max(0, std::atoi(v));
        else return Usage();
    }
    if (o.server.empty()) return Usage();
    // With SIGPIPE ignored, a write to a socket the server has closed fails with an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    // The installation.
    uint16_t sourcePort = FreePort(), clientPort = FreePort(), feedPort = FreePort();
    uint16_t pairPort = FreePort(), partnerPort = FreePort();
    // Builds a Heraldon.ini text. Storing every event and one day of log files are set for both
    // servers. With --standby, server type 1 (the primary) owns pairPort and points at
    // partnerPort, and type 2 gets the two swapped.
    auto settings = [&](uint16_t sources, uint16_t clients, uint16_t feed, int serverType) {
        std::string text = "[General]\nDataPath=data\nAlarmSourcePort=" + std::to_string(sources) +
                           "\nClientListenPort=" + std::to_string(clients) +
                           "\nTesselListenPort=" + std::to_string(feed) +
                           "\nMaxStoredEventsPerHour=-1\nDaysToKeepLogFiles=1\n";
        if (!o.standby) return text;
        uint16_t own = serverType == 1 ? pairPort : partnerPort;
        uint16_t other = serverType == 1 ? partnerPort : pairPort;
        return text + "[Redundancy]\nServerType=" + std::to_string(serverType) + "\nServerPort=" +
               std::to_string(own) + "\nRemoteServer=127.0.0.1:" + std::to_string(other) + "\n";
    };
    // Feed port 0 is written when the feed is off.
    std::string folder = Install(o.server, settings(sourcePort, clientPort, o.feed ? feedPort : 0, 1), o.sources);
    pid_t server = StartServer(folder);

    std::vector<Source> sources(static_cast<size_t>(o.sources));
    for (int s = 0; s < o.sources; ++s) {
        sources[s].index = s;
        // Up to 200 attempts, each with a 1 s connect timeout and a 50 ms pause, to cover the
        // server's start-up.
        for (int attempt = 0; attempt < 200 && !sources[s].socket.IsOpen(); ++attempt) {
            sources[s].socket = platform::net::Connect("127.0.0.1", sourcePort, 1000);
            if (!sources[s].socket.IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // On failure the server is killed outright; the temporary folder is left in place.
        if (!sources[s].socket.IsOpen() || !Identify(sources[s], "Load" + std::to_string(s + 1))) {
            std::fprintf(stderr, "source %d could not connect\n", s + 1);
            ::kill(server, SIGKILL);
            return 1;
        }
    }

    // Every tag exists before the clients come: creating a million objects is its own
    // figure. The tags go as the full refresh the server asked for; its end is logged once
    // the server has taken every object in.
    int64_t createStart = NowNs();
    std::vector<std::thread> creators;
    for (auto& s : sources) {
        // One creator thread per source sends its tags as a full refresh, flushing the batch
        // whenever it exceeds 1 MiB.
        creators.emplace_back([&s, &o] {
            std::string batch = EncodeFrame(SOURCE_PACKET_TYPE_REFRESH_BEGIN,
                                            SourcePacketBuilder().Text("1").Text("0").Text("1").Payload());
            // In a standby run, source 0 sends one extra tag, number o.tags, which serves as the
            // probe the flood never touches.
            int probe = o.standby && s.index == 0 ? 1 : 0;
            for (int t = 0; t < o.tags + probe; ++t) {
                // Creation events carry "0:0", so a client that receives them ignores them (send
                // time 0).
                batch += EncodeFrame(SOURCE_PACKET_TYPE_OBJECT, EventPayload(-1, t, "0:0"));
                if (batch.size() > (1 << 20)) {
                    s.socket.SendAll(batch.data(), batch.size());
                    batch.clear();
                }
            }
            batch += EncodeFrame(SOURCE_PACKET_TYPE_REFRESH_END, "");
            s.socket.SendAll(batch.data(), batch.size());
        });
    }
    for (auto& t : creators) t.join();
    // Waits until the server has logged the end of a refresh once per source, polling every 100 ms
    // for up to 600 000 ms (10 minutes).
    for (int waited = 0; CountInLog(folder, "Got all alarm objects refreshed") < o.sources; waited += 100) {
        if (waited > 600000) {
            std::fprintf(stderr, "the server did not take the objects in within 10 minutes\n");
            ::kill(server, SIGKILL);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double createSeconds = static_cast<double>(NowNs() - createStart) / 1e9;

    // The standby comes once the primary's first source has saved every object, so the
    // catch-up carries whole files; the probe's record is then found in the standby's copy.
    pid_t partner = -1;
    std::string partnerFolder, partnerFile;
    double catchUpSeconds = -1;
    // The probe is the last record of source 0's file, index o.tags.
    const int64_t probeRecord = o.tags;
    if (o.standby) {
        std::string file = ObjectFile(folder);
        // The primary's file must reach the end of the probe record before the standby starts,
        // e.g. 2 811 832 bytes for 1000 tags. After 10 minutes the run goes on regardless.
        for (int waited = 0; FileSize(file) < RecordOffset(probeRecord + 1) && waited < 600000; waited += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The standby gets its own free source and client ports, no feed, and server type 2.
        partnerFolder = Install(o.server, settings(FreePort(), FreePort(), 0, 2), o.sources);
        int64_t start = NowNs();
        partner = StartServer(partnerFolder);
        // The catch-up message is read from the primary's own log, in steps of 20 ms.
        for (int waited = 0; CountInLog(folder, "Our redundant counterpart retrieved all databases") < 1; waited += 20) {
            if (waited > 600000) {
                std::fprintf(stderr, "the standby did not catch up within 10 minutes\n");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The standby installs what it received from its own main loop: it is up to date
        // once its own file holds the last record.
        partnerFile = ObjectFile(partnerFolder);
        char expected[16];
        std::snprintf(expected, sizeof expected, "T%07d", o.tags);
        std::string tag;
        // Catch-up ends only when the standby's own file holds the probe tag's name at the probe
        // record, so the measured time includes installing the received files.
        for (int waited = 0; tag != expected && waited < 600000; waited += 20) {
            int fd = ::open(partnerFile.c_str(), O_RDONLY);
            tag = fd < 0 ? "" : StoredText(fd, probeRecord, kTagOffset);
            if (fd >= 0) ::close(fd);
            if (tag != expected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        catchUpSeconds = static_cast<double>(NowNs() - start) / 1e9;
        if (tag != expected) {
            std::fprintf(stderr, "the standby's file has no probe record (found '%s')\n", tag.c_str());
            // An empty partnerFile keeps the probe watcher from starting, so the flood then sends
            // no probes.
            partnerFile.clear();
        }
    }

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<ClientStats>> stats;
    std::vector<std::thread> clients;
    // Clients 0 to o.clients - 1 read; the o.stalled after them never read. Only the reading ones
    // enter the loss and latency figures.
    for (int c = 0; c < o.clients + o.stalled; ++c) {
        stats.push_back(std::make_unique<ClientStats>());
        bool stalled = c >= o.clients;
        clients.emplace_back([&, c, stalled] { RunClient(clientPort, *stats[c], stop, stalled); });
    }
    std::atomic<int64_t> feedLines{0};
    std::thread feed;
    if (o.feed) feed = std::thread([&] { RunFeedReader(feedPort, feedLines, stop); });
    // Feed readers that connect and never read a byte.
    std::vector<platform::net::Socket> stalledFeeds;
    // Stalled feed readers are opened only when the feed is on; they stay connected until the end
    // of main.
    for (int i = 0; o.feed && i < o.stalledFeed; ++i) {
        stalledFeeds.push_back(platform::net::Connect("127.0.0.1", feedPort, 5000));
    }
    // A half-second pause so clients and readers are connected before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    double listSeconds = -1;
    if (o.list) {
        // Asked until the list is complete: the server may still be taking the objects in.
        int64_t alarms = 0;
        // Repeats the whole request, up to 600 times 200 ms apart, until at least o.tags alarms
        // come back. The reported time is that of the last attempt.
        for (int attempt = 0; attempt < 600 && alarms < o.tags; ++attempt) {
            platform::net::Socket c = platform::net::Connect("127.0.0.1", clientPort, 5000);
            ClientPacketBuilder req;
            req.String("").String("").Int32(-1).Int32(1).Int32(1);
            std::string frames =
                EncodeFrame(PACKET_TYPE_IDENTIFY, ClientPacketBuilder().Int32(kClientOrvik).Payload()) +
                EncodeFrame(PACKET_TYPE_GET_ALL_ALARMS, req.Payload());
            int64_t start = NowNs();
            c.SendAll(frames.data(), frames.size());
            alarms = 0;
            ReadFrames(c, [&](const Frame& f) {
                if (f.type == PACKET_TYPE_ALARM) ++alarms;
                return f.type != PACKET_TYPE_ALARMS_END;
            });
            listSeconds = static_cast<double>(NowNs() - start) / 1e9;
            if (alarms < o.tags) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::printf("list of %lld alarms delivered in %.3f s\n", static_cast<long long>(alarms), listSeconds);
    }

    // The flood.
    Probes probes;
    std::atomic<bool> floodOver{false};
    std::thread probeWatch;
    // The watcher runs only when the standby's file held the probe record; floodOver, not stop,
    // ends it, so it can keep watching while clients drain.
    if (!partnerFile.empty()) probeWatch = std::thread([&] { WatchProbes(partnerFile, probeRecord, probes, floodOver); });
    std::atomic<int64_t> sent{0};
    int64_t floodStart = NowNs();
    int64_t floodEnd = floodStart + static_cast<int64_t>(o.seconds) * 1000000000LL;
    std::vector<std::thread> senders;
    for (auto& s : sources) {
        // One sender per source. Each batch is up to one probe event and then 64 flood events,
        // sent in a single write.
        senders.emplace_back([&] {
            int64_t seq = 0;
            std::string batch;
            int64_t next = NowNs();
            int64_t nextProbe = next + 1000000000LL;
            while (NowNs() < floodEnd) {
                // At most one probe a second, from source 0 alone, under the lock because the
                // watcher reads the same vectors.
                if (probeWatch.joinable() && s.index == 0 && NowNs() >= nextProbe) {
                    std::lock_guard<std::mutex> guard(probes.lock);
                    // No colon: clients count only the flood's own events.
                    std::string custom1 = "probe-" + std::to_string(probes.sentNs.size());
                    batch += EncodeFrame(SOURCE_PACKET_TYPE_EVENT, EventPayload(1, o.tags, custom1));
                    probes.sentNs.push_back(NowNs());
                    probes.arrivedNs.push_back(0);
                    nextProbe += 1000000000LL;
                }
                for (int i = 0; i < 64; ++i, ++seq) {
                    int tag = static_cast<int>(seq % o.tags);
                    // The event type alternates with every full pass over the tags: with 1000
                    // tags, seq 1500 is tag 500 on pass 1, type 0.
                    int type = static_cast<int>((seq / o.tags) % 2 == 0 ? 1 : 0);
                    batch += EncodeFrame(SOURCE_PACKET_TYPE_EVENT, EventPayload(type, tag, std::to_string(seq) + ":" + std::to_string(NowNs())));
                }
                if (!s.socket.SendAll(batch.data(), batch.size())) return;
                // Only flood events are counted; the probe is not, matching the clients that skip
                // it.
                sent += 64;
                batch.clear();
                if (o.rate > 0) {
                    // The schedule advances 64 × 10⁹ / rate ns per batch from its own start time,
                    // e.g. 10 ms at rate 6400. A sender that falls behind sends again without
                    // sleeping until it is back on schedule.
                    next += 64LL * 1000000000LL / o.rate;
                    int64_t wait = next - NowNs();
                    if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
                }
            }
        });
    }
    for (auto& t : senders) t.join();
    double sendSeconds = static_cast<double>(NowNs() - floodStart) / 1e9;
    // total sums every source's events; each reading client is expected to receive all of them.
    int64_t total = sent.load();
    // Wait (bounded) until every reading client has every event.
    int64_t drainStart = NowNs();
    for (;;) {
        bool all = true;
        // Stalled clients are left out; the wait ends when every reading client has total events
        // or after 60 s.
        for (int c = 0; c < o.clients; ++c) all = all && stats[c]->received.load() >= total;
        if (all || NowNs() - drainStart > 60000000000LL) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    double deliverSeconds = static_cast<double>(NowNs() - floodStart) / 1e9;
    // Read while the server still runs, since /proc has no status for it afterwards.
    int64_t peak = PeakMemoryKb(server);
    // Stop ends the clients, through their closer threads, and the feed reader; floodOver lets the
    // probe watcher finish its final wait of up to 15 s.
    stop.store(true);
    floodOver.store(true);
    if (probeWatch.joinable()) probeWatch.join();
    for (auto& t : clients) t.join();
    if (feed.joinable()) feed.join();

    std::vector<int64_t> latencies;
    int64_t delivered = 0, lost = 0;
    for (int c = 0; c < o.clients; ++c) {
        delivered += stats[c]->received.load();
        // Each reading client's shortfall counts separately, so one event missed by three clients
        // adds 3.
        lost += std::max<int64_t>(0, total - stats[c]->received.load());
        latencies.insert(latencies.end(), stats[c]->latencies.begin(), stats[c]->latencies.end());
    }
    std::sort(latencies.begin(), latencies.end());
    // Same index rule as the timeline, floor(p × (n - 1)), over samples from every reading client;
    // 0 when there are none.
    auto pct = [&](double p) {
        return latencies.empty() ? 0.0
                                 : static_cast<double>(latencies[static_cast<size_t>(p * (latencies.size() - 1))]) / 1e6;
    };
    std::printf("sources %d x tags %d, clients %d (+%d stalled), feed %d (+%d stalled)\n", o.sources, o.tags,
                o.clients, o.stalled, o.feed, o.stalledFeed);
    std::printf("objects created in        %.2f s\n", createSeconds);
    std::printf("events sent               %lld in %.2f s: %.0f events/s accepted\n", static_cast<long long>(total),
                sendSeconds, static_cast<double>(total) / sendSeconds);
    std::printf("events delivered          %lld to %d clients in %.2f s: %.0f events/s per client\n",
                static_cast<long long>(delivered), o.clients, deliverSeconds,
                o.clients ? static_cast<double>(delivered) / o.clients / deliverSeconds : 0.0);
    std::printf("latency send->receipt ms  p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99),
                pct(1.0));
    std::printf("lost events               %lld\n", static_cast<long long>(lost));
    if (o.timeline) PrintTimeline(stats, floodStart);
    std::printf("feed lines                %lld\n", static_cast<long long>(feedLines.load()));
    std::printf("server peak memory        %lld KiB\n", static_cast<long long>(peak));

    if (o.standby) {
        std::vector<double> lags;
        size_t missing = 0;
        for (size_t i = 0; i < probes.sentNs.size(); ++i) {
            if (probes.arrivedNs[i] == 0) ++missing;
            else lags.push_back(static_cast<double>(probes.arrivedNs[i] - probes.sentNs[i]) / 1e6);
        }
        std::sort(lags.begin(), lags.end());
        std::printf("standby caught up in      %.2f s\n", catchUpSeconds);
        if (lags.empty()) {
            std::printf("replication lag ms        none seen (%zu probes)\n", missing);
        } else {
            // The median is lags[n / 2] of the sorted lags.
            std::printf("replication lag ms        min %.0f  p50 %.0f  max %.0f  (%zu probes, %zu not seen)\n", lags.front(),
                        lags[lags.size() / 2], lags.back(), lags.size(), missing);
        }
        StopServer(partner);
    }
    StopServer(server);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!partnerFolder.empty()) std::filesystem::remove_all(partnerFolder, ignored);
    // Exit code 3 when any reading client missed an event, 0 otherwise.
    return lost == 0 ? 0 : 3;
}
