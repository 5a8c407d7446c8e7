// The Alarm Source link: listener, connection threads, identification and the packets of
// an identified source.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "server/alarms/alarm_events.h"
#include "server/alarms/alarm_state.h"
#include "server/base/log.h"
#include "server/net/wire.h"
#include "server/net/frame_reader.h"
#include "server/net/listen_loop.h"
#include "server/net/source_connection.h"
#include "server/net/text_feed.h"
#include "server/store/historic_files.h"

namespace heraldon {

namespace {

// Limit on connections that have not yet identified themselves; AdmitSourceConnection refuses a
// new one only when more than this many are already waiting, so with 200 waiting a 201st is still
// admitted and with 201 the next is refused.
constexpr int kMaxUnidentified = 200;
constexpr const char* kGreeting =
    "Welcome as Alarm Source to Heraldon - Klaxora alarm server by Norvane\n";
constexpr const char* kRefusal =
    "We cannot communicate with you as Alarm Source, connection will be closed!"
    " - Klaxora alarm server by Norvane\n";

// Builds the welcome payload: our supported version range first, then "1" for accepted or "0" for
// refused, then the greeting or refusal text.
std::string WelcomePayload(bool accepted, const char* text) {
    net::SourcePacketBuilder packet;
    packet.Signed(net::kSourceVersionLow).Signed(net::kSourceVersionHigh).Text(accepted ? "1" : "0").Text(text);
    return packet.Payload();
}

AlarmSource* FindConfiguredSource(SourceLinkContext& context, const std::string& name) {
    auto& sources = context.AlarmSources();
    // The system source has no process behind it and can never be claimed.
    for (size_t i = 1; i < sources.size(); ++i) {
        if (platform::text::EqualsNoCase(sources[i]->name, name)) return sources[i].get();
    }
    return nullptr;
}

// Runs without the alarm data lock held, because HandleSourcePacket releases its hold first; it
// takes the lock only for the decision, so the refusal wait below holds nobody up.
void Identify(SourceConnection& c, const uint8_t* payload, size_t size) {
    SourceLinkContext& context = c.context;
    net::SourceFieldReader r(payload, size);
    int32_t low = 0, high = 0;
    std::string name;
    r.Signed(low);
    r.Signed(high);
    r.Text(name, 255);
    // The version to use: a peer whose highest version is above our low one gets our high one;
    // otherwise its own highest is used. If that is below our low one, the claim is refused.
    int32_t used = high > net::kSourceVersionLow ? net::kSourceVersionHigh : high;

    bool refused = true;
    {
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        SourceLinks& links = context.Sources();
        c.versionMin = low;
        c.versionMax = high;
        AlarmSource* source = nullptr;
        if (used < net::kSourceVersionLow) {
            Log("Alarm Source '%s' (%s) has wrong protocol version 0x%x..0x%x, we support only "
                "0x%x..0x%x",
                name.c_str(), c.address.c_str(), low, high, net::kSourceVersionLow,
                net::kSourceVersionHigh);
        } else if ((source = FindConfiguredSource(context, name)) == nullptr) {
            Log("Alarm Source '%s' (%s) will be disconnected, it cannot be found in the Alarm "
                "Source list",
                name.c_str(), c.address.c_str());
        } else if (SourceConnection* holder = links.Of(*source)) {
            // A second claim to an already held source is always refused; this setting only
            // silences the log line.
            if (context.SourceSettings().rejectMessagesOff == 0) {
                Log("Alarm Source %s will be disconnected, it claims to be '%s', but %s has "
                    "already connected using the same source name",
                    c.address.c_str(), name.c_str(), holder->address.c_str());
            }
        } else {
            refused = false;
            c.source = source;
            c.versionUsed = used;
            // The slot is set before SendSourceState, which finds the connection through
            // Sources().Of(); the other order would send the enabled flag and refresh request to
            // nobody.
            links.Set(*source, &c);
            source->keepAliveCountdown = context.SourceSettings().keepAliveInterval;
            // Clears the connection-failed alarm that ReleaseSource or the never-connected timer
            // may have raised.
            SetConnectionFailedAlarm(context, *source, false);
            Log("Alarm Source '%s' (%s) has identified itself, it supports protocol version "
                "0x%x..0x%x, we will use version 0x%x",
                name.c_str(), c.address.c_str(), low, high, used);
            SendToSource(&c, net::SOURCE_PACKET_TYPE_WELCOME, WelcomePayload(true, kGreeting));
            SendSourceState(context, *source);
        }
        if (refused) {
            SendToSource(&c, net::SOURCE_PACKET_TYPE_WELCOME, WelcomePayload(false, kRefusal));
        }
    }
    if (!refused) return;
    // Give the refusal its time on the wire, without holding up anybody else.
    int64_t start = platform::clock::MonotonicMs();
    // Up to 100 ms in total: Drain waits for the refusal to leave the queue, and the sleep covers
    // the rest. If the drain takes 30 ms, the sleep is 70 ms; if it takes the full 100 ms, there
    // is no sleep.
    c.queue.Drain(100);
    int64_t left = 100 - (platform::clock::MonotonicMs() - start);
    if (left > 0) platform::clock::SleepMs(static_cast<int>(left));
    // Closed under the alarm data lock, as the timers and the stop close connections.
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    c.CloseSocket();
}

void RefreshBegin(SourceConnection& c, AlarmSource& source, const uint8_t* payload, size_t size) {
    net::SourceFieldReader r(payload, size);
    // keepDisabled defaults to 1 and is read only when we speak our high version, so a peer on the
    // low version always keeps its disabled objects through a refresh.
    int32_t deleteMissing = 0, reserved = 0, keepDisabled = 1;
    r.Signed(deleteMissing);
    r.Signed(reserved);
    if (c.versionUsed == net::kSourceVersionHigh) r.Signed(keepDisabled);
    source.refreshDeleteMissing = deleteMissing;
    source.refreshReserved = reserved;
    source.refreshKeepDisabled = keepDisabled;
    // Every object starts the refresh unseen; RefreshEnd treats any in-use object still at 0 as
    // missing from the source's report.
    for (AlarmObjectList* list : {&source.inUse, &source.removed}) {
        for (const auto& object : *list) object->Seen = 0;
    }
}

void RefreshEnd(SourceLinkContext& context, AlarmSource& source) {
    // Missing objects are gathered before any change, so the walk over inUse is finished before
    // RemoveAlarmObject runs.
    std::vector<AlarmObject*> missing;
    for (const auto& object : source.inUse) {
        if (object->Seen == 0) missing.push_back(object.get());
    }
    int deleted = 0, normalised = 0;
    for (AlarmObject* object : missing) {
        if (source.refreshDeleteMissing != 0) {
            RemoveAlarmObject(context.Alarms(), source, *object);
            ++deleted;
        } else if (object->State != kStateNormal &&
                   !(object->State == kStateDisabled && source.refreshKeepDisabled != 0)) {
            object->State = kStateNormal;
            object->DisabledExpireTime = 0;
            context.Alarms().ObjectChanged(source, *object);
            object->MarkChanged();
            source.changed = 1;
            ++normalised;
        }
    }
    // The total is the number of missing objects found, not the number of objects the source has.
    Log("AlarmSource '%s': Got all alarm objects refreshed: %d deleted, %d normalised (total "
        "scanned %d)",
        source.name.c_str(), deleted, normalised, static_cast<int>(missing.size()));
    source.refreshing = 0;
}

void ObjectRemoved(SourceLinkContext& context, AlarmSource& source, const uint8_t* payload, size_t size) {
    net::SourceFieldReader r(payload, size);
    uint32_t scadaHandle = 0;
    std::string tag;
    r.Unsigned(scadaHandle);
    r.Text(tag, 79);
    // A non-zero SCADA handle takes precedence; only a zero handle falls back to the tag. An
    // object found by neither is ignored silently.
    AlarmObject* object = scadaHandle != 0 ? source.inUse.FindBySCADAHandle(scadaHandle)
                                           : source.inUse.FindByTag(tag);
    if (object == nullptr) return;
    // The tag is copied before removal so the log line does not read the removed object.
    std::string removedTag = object->Tag;
    RemoveAlarmObject(context.Alarms(), source, *object);
    Log("AlarmSource '%s': Alarm object '%s' was removed by alarm source", source.name.c_str(),
        removedTag.c_str());
}

void Status(SourceLinkContext& context, AlarmSource& source, const uint8_t* payload, size_t size) {
    net::SourceFieldReader r(payload, size);
    int32_t running = 0;
    r.Signed(running);
    // A status of 0 (not running) raises the connection-failed alarm; any other value clears it.
    SetConnectionFailedAlarm(context, source, running == 0);
    source.running = running != 0 ? 1 : 0;
    context.SourceStateChanged(source);
}

// The end of a connection: the source is lost, and the operators must see it at once.
void EndConnection(SourceConnection& c) {
    SourceLinkContext& context = c.context;
    {
        // Under the lock, the source is released and the socket shut down; the shutdown also wakes
        // a writer blocked in a send.
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        ReleaseSource(c);
        c.CloseSocket();
    }
    // The writer is joined without the lock, so nobody else waits on the join. Close comes after
    // the join, because the writer uses the socket until it has ended.
    c.queue.Stop();
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    c.socket.Close();
}

}  // namespace

SourceLinks::SourceLinks() = default;
SourceLinks::~SourceLinks() = default;

SourceConnection* SourceLinks::Of(const AlarmSource& source) const {
    // An index outside the table never has a connection; Set ignores such an index.
    if (source.index < 0 || source.index >= kMaxAlarmSources) return nullptr;
    return identified_[static_cast<size_t>(source.index)];
}

void SourceLinks::Set(const AlarmSource& source, SourceConnection* connection) {
    if (source.index < 0 || source.index >= kMaxAlarmSources) return;
    identified_[static_cast<size_t>(source.index)] = connection;
}

void ReleaseSource(SourceConnection& c) {
    SourceLinkContext& context = c.context;
    AlarmSource* source = c.source;
    if (source == nullptr) return;
    // The slot is cleared only if this connection still holds it, so another connection's claim is
    // never removed.
    if (context.Sources().Of(*source) == &c) context.Sources().Set(*source, nullptr);
    c.source = nullptr;
    source->running = 0;
    context.SourceStateChanged(*source);
    // While the alarm threads are stopping, a lost source raises no alarm.
    if (context.AlarmThreadsRunning()) SetConnectionFailedAlarm(context, *source, true);
}

SourceConnection::~SourceConnection() {
    // The list drops a connection only after its thread has stored threadAlive 0 as its last step,
    // so this join does not wait long.
    if (thread.joinable()) thread.join();
}

bool SendToSource(SourceConnection* c, uint32_t type, std::string_view payload) {
    // A missing or closed connection is refused before anything is queued; the caller sees the
    // same false as after a failure.
    if (c == nullptr || !c->SocketOpen()) return false;
    using Result = net::OutboundQueue::PushResult;
    Result result = c->queue.Push(net::EncodeFrame(type, payload));
    if (result == Result::Queued) return true;
    if (result == Result::Overflow) {
        Log("Alarm Source %s does not read what we send, closing the connection", c->address.c_str());
    }
    // Both Overflow and Closed end the connection; only an overflow, meaning a peer that stopped
    // reading, is logged.
    c->CloseSocket();
    return false;
}

void SendSourceState(SourceLinkContext& context, AlarmSource& source) {
    // The connection may be null for a source that is not connected. The sends then fail quietly,
    // but the alarm is still set from the enabled flag.
    SourceConnection* connection = context.Sources().Of(source);
    net::SourcePacketBuilder packet;
    packet.Text(source.enabled ? "1" : "0");
    SendToSource(connection, net::SOURCE_PACKET_TYPE_SOURCE_ENABLED, packet.Payload());
    if (source.enabled) {
        source.refreshing = 1;
        SendToSource(connection, net::SOURCE_PACKET_TYPE_REFRESH_REQUEST, "");
        SetConnectionFailedAlarm(context, source, false);
    } else {
        SetConnectionFailedAlarm(context, source, true);
    }
}

void SetConnectionFailedAlarm(SourceLinkContext& context, AlarmSource& source, bool raised) {
    RaiseSystemAlarm(context.Alarms(), raised ? kEventActive : kEventInActive, source.name, source.name,
                     context.SourceSettings().failedText, source.failedCategory, source.failedArea, "");
}

void SourceTimers(SourceLinkContext& context, AlarmSource& source, int elapsedMs) {
    if (SourceConnection* c = context.Sources().Of(source)) {
        source.disconnectedTime = 0;
        // A countdown of 0 or less turns keepalives off. After a failed send the countdown stays
        // at 0 or below, so there is no second attempt. With an interval of 5000 and 1000 ms
        // passes, a keepalive goes out every fifth pass.
        if (c->SocketOpen() && source.keepAliveCountdown > 0) {
            source.keepAliveCountdown -= elapsedMs;
            if (source.keepAliveCountdown <= 0) {
                if (SendToSource(c, net::SOURCE_PACKET_TYPE_KEEPALIVE, "")) {
                    source.keepAliveCountdown = source.keepAliveInterval;
                } else {
                    Log("Could not send KeepAlive to Alarm Source '%s', closed socket",
                        c->address.c_str());
                }
            }
        }
        return;
    }
    // The system source (index 0) never connects and gets no never-connected alarm.
    if (source.index == 0) return;
    source.disconnectedTime += elapsedMs;
    // Counts in whole passes: with 500 ms passes, the 20th pass reaches 10000 and fires.
    if (source.disconnectedTime > 9999) {
        source.disconnectedTime = 0;
        // Once per run: a source that never connected within 10 s of the start.
        if (source.failedAlarmRaised == 0) {
            SetConnectionFailedAlarm(context, source, true);
            source.failedAlarmRaised = 1;
        }
    }
}

void SourceConnectionTimers(SourceLinkContext& context, int elapsedMs) {
    for (auto& source : context.AlarmSources()) SourceTimers(context, *source, elapsedMs);
    auto& connections = context.Sources().connections;
    auto ended = [](const std::unique_ptr<SourceConnection>& c) { return c->threadAlive.load() == 0; };
    // Erasing destroys the connection, whose destructor joins its ended thread.
    connections.erase(std::remove_if(connections.begin(), connections.end(), ended), connections.end());
    for (auto& c : connections) {
        // Time counts only while the socket is open; a connection being closed is left to its
        // thread.
        if (c->source != nullptr || !c->SocketOpen()) continue;
        c->unidentifiedTime += elapsedMs;
        if (c->unidentifiedTime > 10000) {
            c->CloseSocket();
            Log("Alarm Source from %s has not identified itself, we are closing the connection",
                c->address.c_str());
        }
    }
}

void CloseSourceConnections(SourceLinkContext& context) {
    for (auto& connection : context.Sources().connections) connection->CloseSocket();
}

void HandleSourcePacket(SourceConnection& c, uint32_t type, const uint8_t* payload, size_t size) {
    SourceLinkContext& context = c.context;
    // The lock is recursive: during a burst this adds a second hold on top of the thread's own.
    std::unique_lock<FairRecursiveMutex> guard(context.AlarmDataLock());
    AlarmSource* source = c.source;
    if (source == nullptr) {
        // Before identification nothing but the identification counts.
        if (type == net::SOURCE_PACKET_TYPE_IDENTIFY) {
            // Before identification there is no burst hold, so this unlock frees the lock entirely
            // while Identify drains and sleeps.
            guard.unlock();
            Identify(c, payload, size);
        }
        return;
    }
    switch (type) {
        case net::SOURCE_PACKET_TYPE_KEEPALIVE:
            break;
        case net::SOURCE_PACKET_TYPE_IDENTIFY:
            Log("Alarm Source %s sent some extra Identify Packet?", c.address.c_str());
            break;
        case net::SOURCE_PACKET_TYPE_REFRESH_BEGIN:
            RefreshBegin(c, *source, payload, size);
            break;
        case net::SOURCE_PACKET_TYPE_OBJECT:
        case net::SOURCE_PACKET_TYPE_EVENT:
            ApplySourceEvent(context.Alarms(), *source, net::DecodeSourceEvent(payload, size),
                             type == net::SOURCE_PACKET_TYPE_EVENT);
            break;
        case net::SOURCE_PACKET_TYPE_REFRESH_END:
            RefreshEnd(context, *source);
            break;
        case net::SOURCE_PACKET_TYPE_OBJECT_REMOVED:
            ObjectRemoved(context, *source, payload, size);
            break;
        case net::SOURCE_PACKET_TYPE_STATUS:
            Status(context, *source, payload, size);
            break;
        default:
            Log("Unknown packet type %08x from alarms server client %s", type, c.address.c_str());
            break;
    }
}

// Within one burst the events reach the day file in one write when it ends (one or two
// system calls for hundreds of events in a flood), and the feed template is looked up once.
// Both run under the burst's hold of the alarm data lock.
void BeginBurst(SourceConnection& c) {
    // Called only with the lock held and an identified source; history is then gathered until
    // EndBurst flushes it.
    c.source->gatherHistory = true;
    TextFeedBurst(true);
}

void EndBurst(SourceConnection& c) {
    // The feed burst is always ended to pair with BeginBurst, even when the source has gone and
    // there is no history to flush.
    TextFeedBurst(false);
    if (c.source == nullptr) return;
    FlushHistoricEvents(*c.source);
    c.source->gatherHistory = false;
}

void SourceConnectionThread(SourceConnection* c) {
    // An identified source's burst is handled under one hold of the alarm data lock: the
    // lock changes hands between bursts, not between packets.
    std::unique_lock<FairRecursiveMutex> burst(c->context.AlarmDataLock(), std::defer_lock);
    // Safe to call more than once: only a call that finds the burst lock held ends the burst. It
    // is passed to ReadFrames and also called after ReadFrames returns.
    auto endBurst = [c, &burst] {
        if (!burst.owns_lock()) return;
        EndBurst(*c);
        burst.unlock();
    };
    net::ReadEnd end = net::ReadFrames(
        c->socket, net::kSourceReceiveBuffer, net::kSourceMaxPayload,
        [c, &burst](const net::Frame& frame) {
            // The identify frame arrives with no source and so starts no burst; the first frame
            // after a successful identification starts one.
            if (c->source != nullptr && !burst.owns_lock()) {
                burst.lock();
                BeginBurst(*c);
            }
            HandleSourcePacket(*c, frame.type, frame.payload, frame.payloadSize);
            return true;
        },
        -1, endBurst);
    endBurst();
    if (end == net::ReadEnd::TooLarge) {
        Log("Packet size error receiving from %s", c->address.c_str());
    } else {
        Log("Closing Alarm Source socket (%s)", c->address.c_str());
    }
    // threadAlive is stored only after EndConnection, so the list keeps the connection until its
    // socket is closed and its writer has ended.
    EndConnection(*c);
    c->threadAlive.store(0);
}

void SourceListenerThread(SourceLinkContext& context) {
    static constexpr net::ListenerTexts kTexts{
        "Couldn't create Alarm Source listen socket for port %d",
        "Couldn't bind server socket for port %d",
        "Couldn't set socket in listening mode for port %d",
        "Some error occured, no Alarm Sources will be able to connect (tried port %d)",
        "Waiting for new Alarm Source connections at port %d"};
    net::ListenLoop(
        context.Sources().listener, context.SourceSettings().port, kTexts,
        [&context] { return context.AlarmThreadsRunning(); }, [] { return true; },
        [&context](platform::net::Socket accepted) { AdmitSourceConnection(context, std::move(accepted)); });
}

void AdmitSourceConnection(SourceLinkContext& context, platform::net::Socket accepted) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    // The stop closes every connection it finds in the list under this lock, after it has
    // cleared the running flag; one added later would keep its thread, and the stop would
    // wait for it for ever.
    if (!context.AlarmThreadsRunning()) return;
    // Counts this list's connections that have no source yet, which includes ones still waiting to
    // identify.
    auto& connections = context.Sources().connections;
    int unidentified = 0;
    for (const auto& existing : connections) {
        if (existing->source == nullptr) ++unidentified;
    }
    auto c = std::make_unique<SourceConnection>(context, std::move(accepted));
    // A refused connection is dropped at return, before its queue or thread is started.
    if (unidentified > kMaxUnidentified) {
        Log("Alarm Source from %s tried to connect but we already have %d unidentified "
            "connections - we rejected this one",
            c->address.c_str(), unidentified);
        return;
    }
    // The writer must run before the connection thread, whose first replies go through the queue.
    c->queue.Start(c->socket);
    SourceConnection* raw = c.get();
    connections.push_back(std::move(c));
    if (!StartCounted(context.ConnectionThreads(), raw->thread, "Alarm Source connection",
                      [raw] { SourceConnectionThread(raw); })) {
        // A connection whose thread could not start leaves the list at once, as the last entry
        // pushed.
        connections.pop_back();
    }
}

}  // namespace heraldon
