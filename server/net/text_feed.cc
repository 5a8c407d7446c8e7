#include "server/net/text_feed.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "protocol/alarm_vocabulary.h"
#include "server/base/alarm_time.h"
#include "server/base/log.h"
#include "server/net/listen_loop.h"

namespace heraldon {

namespace {

constexpr size_t kReceiveBuffer = 131072;
constexpr size_t kMaxTemplate = 255;

// strftime of a calendar time.
std::string CalendarText(const std::tm& calendar, const char* pattern) {
    char text[64];
    size_t n = std::strftime(text, sizeof text, pattern, &calendar);
    return std::string(text, n);
}

// A UTC instant, shown in the local zone; "" when the zone conversion rejected it.
std::string LocalText(int64_t utcSeconds, const char* pattern) {
    std::tm calendar{};
    if (!platform::clock::TryLocalCalendar(utcSeconds, calendar)) return "";
    return CalendarText(calendar, pattern);
}

// A stored local timestamp, shown as the wall-clock time it already is: converting it as
// a UTC instant into the zone again would put it hours off.
std::string StoredText(int64_t localSeconds, const char* pattern) {
    return CalendarText(platform::clock::CalendarOfLocalTimestamp(localSeconds), pattern);
}

// The feed gives the time of the alarm process's own events; other events have none (0).
int64_t EventTime(const AlarmObject& o, int32_t eventType) {
    protocol::EventStamp stamp = protocol::EventTimeOf(o, eventType);
    return stamp.known && eventType != protocol::kEventDisable ? stamp.time : 0;
}

// The value of one token; false when the token names nothing and must stay as written.
bool TokenValue(const AlarmObject& o, std::string_view token, int32_t eventType, std::string& out) {
    using platform::text::EqualsNoCase;
    auto number = [&](int64_t value) {
        out = std::to_string(value);
        return true;
    };
    auto text = [&](std::string_view value) {
        out.assign(value);
        return true;
    };
    // Date and time tokens of the object's own times, as pairs sharing one field. Only the
    // end of a time-limited disable is UTC seconds; the others are stored local times.
    struct TimeToken {
        const char* date;
        const char* time;
        int64_t AlarmObject::*field;
        std::string (*format)(int64_t, const char*);
    };
    static constexpr TimeToken kTimes[] = {
        {"ActiveDate", "ActiveTime", &AlarmObject::ActiveTime, StoredText},
        {"InActiveDate", "InActiveTime", &AlarmObject::InActiveTime, StoredText},
        {"AckedDate", "AckedTime", &AlarmObject::AckedTime, StoredText},
        {"DisabledDate", "DisabledTime", &AlarmObject::DisabledTime, StoredText},
        {"DisabledExpireDate", "DisabledExpireTime", &AlarmObject::DisabledExpireTime, LocalText},
    };

    if (EqualsNoCase(token, "Handle") || EqualsNoCase(token, "FileRecord")) return number(o.FileRecord);
    if (EqualsNoCase(token, "EventType") || EqualsNoCase(token, "Status")) return number(eventType);
    if (EqualsNoCase(token, "Status$")) {
        out = eventType == 0 ? "INACTIVE" : eventType == 1 ? "ACTIVE" : eventType == 2 ? "ACKED" : "";
        return true;
    }
    if (EqualsNoCase(token, "Tag")) return text(TextOf(o.Tag));
    if (EqualsNoCase(token, "Name")) return text(TextOf(o.Name));
    if (EqualsNoCase(token, "Description")) return text(TextOf(o.Description));
    if (EqualsNoCase(token, "SmallComment")) return text(TextOf(o.SmallComment));
    if (EqualsNoCase(token, "Help")) return text(TextOf(o.Help));
    if (EqualsNoCase(token, "Area")) return number(o.Area);
    if (EqualsNoCase(token, "Category")) return number(o.Category);
    if (EqualsNoCase(token, "Privilege")) return number(o.Privilege);
    if (EqualsNoCase(token, "SumState")) return text(TextOf(o.SumState));
    for (const TimeToken& t : kTimes) {
        if (EqualsNoCase(token, t.date)) return text(t.format(o.*t.field, "%Y-%m-%d"));
        if (EqualsNoCase(token, t.time)) return text(t.format(o.*t.field, "%H:%M:%S"));
    }
    if (EqualsNoCase(token, "AlarmDate")) return text(FormatAlarmTime(EventTime(o, eventType), true, false));
    if (EqualsNoCase(token, "AlarmTime")) return text(FormatAlarmTime(EventTime(o, eventType), false, true));
    if (EqualsNoCase(token, "Date")) return text(LocalText(platform::clock::UtcNow(), "%Y-%m-%d"));
    if (EqualsNoCase(token, "Time")) return text(LocalText(platform::clock::UtcNow(), "%H:%M:%S"));
    if (EqualsNoCase(token, "LastAckedBy")) return text(TextOf(o.LastAckedBy));
    if (EqualsNoCase(token, "LastDisabledBy")) return text(TextOf(o.LastDisabledBy));
    if (EqualsNoCase(token, "LastEnabledBy")) return text(TextOf(o.LastEnabledBy));
    if (EqualsNoCase(token, "RepeatedSinceLastAck")) return number(o.RepeatedSinceLastAck);
    if (token.size() == 7 && EqualsNoCase(token.substr(0, 6), "Custom") && token[6] >= '1' &&
        token[6] <= '8') {
        return text(TextOf(o.Custom[token[6] - '1']));
    }
    return false;
}

const net::OutboundQueue::Bytes& KeepAliveBytes() {
    static const net::OutboundQueue::Bytes bytes = std::make_shared<const std::string>("\n");
    return bytes;
}

// Under the feed lock. False when the client is gone or was closed for not reading.
bool PushToClient(FeedClient& c, const net::OutboundQueue::Bytes& bytes) {
    if (!c.SocketOpen()) return false;
    using Result = net::OutboundQueue::PushResult;
    Result result = c.queue.Push(bytes);
    if (result == Result::Queued) return true;
    if (result == Result::Overflow) {
        Log("Tessel client %s does not read what we send, closing the connection", c.name.c_str());
    }
    c.CloseSocket();
    return false;
}

void FeedReaderThread(FeedClient* c) {
    TextFeedContext& context = c->context;
    // The feed is one-way; whatever the peer says is read only to notice that it left.
    std::vector<char> buffer(kReceiveBuffer);
    while (context.AlarmThreadsRunning()) {
        long n = c->socket.Receive(buffer.data(), buffer.size());
        if (n <= 0) {
            if (context.AlarmThreadsRunning()) Log("Closing Tessel client socket (%s)", c->name.c_str());
            break;
        }
    }
    c->CloseSocket();
    c->queue.Stop();
    {
        // Others shut the socket down only under the feed lock; closing under it too keeps
        // them from shutting down a descriptor number the system has already handed out again.
        std::lock_guard<std::mutex> guard(context.Feed().lock);
        c->socket.Close();
    }
    c->active.store(0);
}

}  // namespace

FeedLinks::FeedLinks() = default;
FeedLinks::~FeedLinks() = default;

FeedClient::~FeedClient() {
    if (thread.joinable()) thread.join();
}

std::string FormatTextEvent(const AlarmObject& object, const std::string& format, int32_t eventType) {
    std::string line;
    std::string value;
    size_t at = 0;
    for (;;) {
        size_t open = format.find('[', at);
        size_t close = open == std::string::npos ? std::string::npos : format.find(']', open + 1);
        if (close == std::string::npos) {
            line.append(format, at, std::string::npos);
            return line;
        }
        line.append(format, at, open - at);
        std::string_view token(format.data() + open + 1, close - open - 1);
        if (TokenValue(object, token, eventType, value)) {
            line += value;
        } else {
            line.append(format, open, close - open + 1);
        }
        at = close + 1;
    }
}

namespace {

thread_local bool t_inBurst = false;
thread_local bool t_lookedThisBurst = false;

// An edited template applies from the next event on. The file is read again only when it
// has changed: in a flood, reading it for every event cost more than everything else the
// event does.
std::string CurrentTemplate(const std::string& iniPath) {
    static std::mutex lock;
    static platform::fs::FileStamp readStamp;
    static std::string format;
    static bool read = false;
    std::lock_guard<std::mutex> guard(lock);
    if (read && t_inBurst && t_lookedThisBurst) return format;
    t_lookedThisBurst = true;
    platform::fs::FileStamp stamp = platform::fs::StampOf(iniPath);
    if (!read || !(stamp == readStamp)) {
        format = platform::ini::ReadString(iniPath, "General", "TesselFormat", kDefaultTesselFormat);
        if (format.size() > kMaxTemplate) format.resize(kMaxTemplate);
        readStamp = stamp;
        read = true;
    }
    return format;
}

}  // namespace

void TextFeedBurst(bool begins) {
    t_inBurst = begins;
    t_lookedThisBurst = false;
}

void SendTextEvent(TextFeedContext& context, AlarmSource&, AlarmObject& object, int32_t eventType) {
    if (eventType < 0 || eventType > 2) return;
    FeedLinks& feed = context.Feed();
    {
        // This runs under the alarm data lock for every event; with nobody listening the
        // configuration file is not worth reading.
        std::lock_guard<std::mutex> guard(feed.lock);
        if (feed.clients.empty()) return;
    }
    auto line =
        std::make_shared<const std::string>(FormatTextEvent(object, CurrentTemplate(context.IniPath()), eventType) + "\r\n");

    std::lock_guard<std::mutex> guard(feed.lock);
    for (auto& c : feed.clients) {
        if (PushToClient(*c, line)) Log("Sent alarm event to Tessel/Tessel2SQL %s", c->name.c_str());
    }
}

void RunTextFeedListener(TextFeedContext& context) {
    uint16_t port = context.FeedPort();
    if (port == 0) {
        Log("Tessel port %d could not be created, Tessel connection is disabled", port);
        while (context.AlarmThreadsRunning()) platform::clock::SleepMs(100);
        return;
    }
    static constexpr net::ListenerTexts kTexts{
        "Couldn't create listen socket for Tessel port %d", "Couldn't bind server socket for Tessel port %d",
        "Couldn't set socket in listening mode for Tessel port %d", nullptr,
        "Waiting for new connections at Tessel port %d"};
    FeedLinks& feed = context.Feed();
    net::ListenLoop(
        feed.listener, port, kTexts, [&context] { return context.AlarmThreadsRunning(); },
        [] { return true; },
        [&context, &feed](platform::net::Socket accepted) {
            auto client = std::make_unique<FeedClient>(context, std::move(accepted));
            client->keepAliveCountdown = context.FeedKeepAliveInterval();
            std::lock_guard<std::mutex> guard(feed.lock);
            // The stop closes every client it finds in the list under this lock, after it
            // has cleared the running flag; one accepted later would never be closed.
            if (!context.AlarmThreadsRunning()) return;
            client->queue.Start(client->socket);
            FeedClient* raw = client.get();
            auto& clients = feed.clients;
            clients.push_back(std::move(client));
            Log("%s connected as Tessel client", raw->name.c_str());
            if (!StartCounted(context.ConnectionThreads(), raw->thread, "Tessel client",
                              [raw] { FeedReaderThread(raw); })) {
                raw->CloseSocket();
                clients.pop_back();
            }
        });
}

void TextFeedTimers(TextFeedContext& context, int elapsedMs) {
    FeedLinks& feed = context.Feed();
    std::lock_guard<std::mutex> guard(feed.lock);
    auto& clients = feed.clients;
    // A fixed period: event lines do not postpone the next keep-alive.
    for (auto& c : clients) {
        if (!c->SocketOpen() || c->active.load() == 0 || c->keepAliveCountdown <= 0) continue;
        c->keepAliveCountdown -= elapsedMs;
        if (c->keepAliveCountdown > 0) continue;
        if (PushToClient(*c, KeepAliveBytes())) {
            c->keepAliveCountdown = context.FeedKeepAliveInterval();
        } else {
            Log("Could not send KeepAlive to Tessel client '%s', closed socket", c->name.c_str());
        }
    }
    // A record is only freed once its reader has let go of it.
    std::erase_if(clients, [](const std::unique_ptr<FeedClient>& c) { return c->active.load() == 0; });
}

void CloseTextFeedClients(TextFeedContext& context) {
    FeedLinks& feed = context.Feed();
    {
        std::lock_guard<std::mutex> guard(feed.lock);
        for (auto& c : feed.clients) c->CloseSocket();
    }
    // The readers need the feed lock to finish, so it is let go between looks.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(feed.lock);
            auto& clients = feed.clients;
            if (clients.empty()) return;
            if (clients.front()->active.load() == 0) {
                clients.erase(clients.begin());
                continue;
            }
        }
        platform::clock::SleepMs(20);
    }
}

}  // namespace heraldon
