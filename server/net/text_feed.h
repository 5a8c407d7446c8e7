// The text event feed: one line per alarm event (inactivated, activated, acknowledged) to
// every program connected to the feed port, built from the TesselFormat template.
//
// The feed client list belongs to the feed's context and is guarded by its feed lock; the
// alarm data lock, when held, is always taken before it. The feed reaches the server only
// through the TextFeedContext it is given. Lines go out through each client's
// own bounded queue, so a feed reader that stops reading delays neither the event path nor
// the other readers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "server/base/thread_counter.h"
#include "server/net/listener.h"
#include "server/net/outbound_queue.h"
#include "server/store/alarm_source.h"

namespace heraldon {

constexpr size_t kFeedQueueLimit = 16 * 1024 * 1024;

constexpr const char* kDefaultTesselFormat =
    "[Status]|[AlarmDate]|[AlarmTime]|[Tag]|[Name]|[Category]|[Area]|[Description]|[SumState]";

struct FeedClient;

// The readers of the feed. clients is guarded by lock.
struct FeedLinks {
    FeedLinks();
    ~FeedLinks();

    std::mutex lock;
    std::vector<std::unique_ptr<FeedClient>> clients;
    net::ListenerSlot listener;
};

// What the feed needs of the rest of the server.
class TextFeedContext {
public:
    virtual ~TextFeedContext() = default;
    virtual uint16_t FeedPort() const = 0;                // TesselListenPort
    virtual int FeedKeepAliveInterval() const = 0;        // TesselKeepAliveInterval, ms
    virtual const std::string& IniPath() const = 0;       // where TesselFormat is read, as it changes
    virtual bool AlarmThreadsRunning() const = 0;
    virtual ThreadCounter& ConnectionThreads() = 0;
    virtual FeedLinks& Feed() = 0;
};

struct FeedClient {
    FeedClient(TextFeedContext& feedContext, platform::net::Socket s)
        : context(feedContext), socket(std::move(s)), name(socket.PeerText()) {}
    ~FeedClient();

    TextFeedContext& context;
    platform::net::Socket socket;
    std::string name;
    int keepAliveCountdown = 0;
    std::atomic<int> active{1};  // cleared by the reader thread as it ends
    std::atomic<int> closed{0};
    net::OutboundQueue queue{kFeedQueueLimit};
    std::thread thread;

    bool SocketOpen() const { return closed.load() == 0 && socket.IsOpen(); }
    void CloseSocket() {
        closed.store(1);
        socket.Shutdown();
    }
};

// The line for one event, without its line end.
std::string FormatTextEvent(const AlarmObject& object, const std::string& format, int32_t eventType);

// Every event goes here; only types 0, 1 and 2 make a line.
void SendTextEvent(TextFeedContext& context, AlarmSource& source, AlarmObject& object, int32_t eventType);

// A source thread marks the burst of packets it got in one receive. Within it the
// template is looked up once: its events were all sent before the first was handled, so
// an edit made since is no older than they are. Elsewhere every line looks.
void TextFeedBurst(bool begins);

// The listener thread's body, started with the alarm threads.
void RunTextFeedListener(TextFeedContext& context);

// Every supervisory pass: keep-alives, and removal of clients whose reader has ended.
void TextFeedTimers(TextFeedContext& context, int elapsedMs);

// At the stop of the alarm threads: closes every feed client and waits for its reader.
void CloseTextFeedClients(TextFeedContext& context);

}  // namespace heraldon
