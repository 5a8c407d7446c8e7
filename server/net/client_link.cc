// The client link: listener, connection threads, the dispatcher and the alarm list,
// command and statistics requests. File, comment, filter and subscription services are in
// client_services.cc and subscriptions.cc.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/clock.h"
#include "server/alarms/alarm_commands.h"
#include "server/base/log.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "server/net/frame_reader.h"
#include "server/net/listen_loop.h"

namespace heraldon {

namespace {

using net::ClientPacketBuilder;
using net::ClientPayloadReader;

// The text that opens the welcome payload, ahead of the protocol version and the keepalive
// interval.
constexpr const char* kGreeting = "Welcome as client to Scadix Heraldon - Klaxora alarm server by Norvane\n";

// A client handle is the source's handleBase ORed with the low 24 bits of the object's file
// record. For example, FileRecord 0x1000005 contributes 0x000005, so records that differ only
// above bit 23 give the same handle.
int32_t HandleOf(const AlarmSource& source, const AlarmObject& o) {
    return static_cast<int32_t>(source.handleBase | (static_cast<uint32_t>(o.FileRecord) & 0xFFFFFF));
}

// The first frame a client gets: greeting, protocol version, two zeros, the keepalive interval,
// the number of sources, then each source's name, description, index, enabled and running flags in
// list order.
std::string WelcomePayload(ClientLinkContext& context) {
    ClientPacketBuilder p;
    p.String(kGreeting).Int32(net::kClientProtocolVersion).Int32(0).Int32(0);
    p.Int32(context.ClientSettings().keepAliveInterval);
    auto& sources = context.AlarmSources();
    p.Int32(static_cast<int32_t>(sources.size()));
    for (const auto& s : sources) {
        p.String(s->name).String(s->description).Int32(s->index).Int32(s->enabled).Int32(s->running);
    }
    return p.Payload();
}

// The second frame: the data path cut to at most 509 characters, the count of in-use objects
// summed over all sources (narrowed to 32 bits), then a constant 1.
std::string ServerInfoPayload(ClientLinkContext& context) {
    int64_t inUse = 0;
    for (const auto& s : context.AlarmSources()) inUse += static_cast<int64_t>(s->inUse.size());
    ClientPacketBuilder p;
    p.String(std::string_view(context.DataPath()).substr(0, 509));
    p.Int32(static_cast<int32_t>(inUse)).Int32(1);
    return p.Payload();
}

// Only logs. The packet is dropped and the connection stays open.
void Malformed(ClientConnection& c, uint32_t type) {
    Log("Malformed packet %08x from client %s ignored", type, c.address.c_str());
}

// Runs on the first packet of a connection, under the lock. A first packet of any other type sets
// the list-view kind and is then handled as usual by the caller. An identify packet carries the
// kind, plus a user name of up to 255 characters for the two list kinds. An unrecognised kind
// closes the connection.
void Identify(ClientConnection& c, uint32_t type, const uint8_t* payload, size_t size) {
    c.identified = 1;
    if (type != net::PACKET_TYPE_IDENTIFY) {
        Log("First packet from %s was not any identification, assuming Klaxora ListView Client",
            c.address.c_str());
        c.clientKind = net::kClientListView;
        return;
    }
    ClientPayloadReader r(payload, size);
    int32_t kind = 0;
    r.Int32(kind);
    c.clientKind = kind;
    switch (kind) {
        case net::kClientOrvik:
            Log("Client connection %s is a Orvik client", c.address.c_str());
            break;
        case net::kClientDalmis:
            Log("Client connection %s is an Dalmis client", c.address.c_str());
            break;
        case net::kClientTellu:
            Log("Client connection %s is an Tellu client", c.address.c_str());
            break;
        case net::kClientSmallView:
        case net::kClientListView:
            r.String(c.userName, 255);
            Log(kind == net::kClientSmallView ? "Client connection %s is an Klaxora SmallView client"
                                              : "Client connection %s is an Klaxora ListView client",
                c.address.c_str());
            break;
        default:
            Log("Client connection %s is unknown, shutting down connection", c.address.c_str());
            c.CloseSocket();
            break;
    }
}

// An index outside the source list is ignored without a log. Asking for the state the source
// already has does nothing, so nothing is logged, announced or saved twice. Otherwise the flag
// changes, the context is told, and the source is saved.
void EnableSource(ClientConnection& c, ClientPayloadReader& r) {
    int32_t index = 0, enable = 0;
    if (!r.Int32(index) || !r.Int32(enable)) return Malformed(c, net::PACKET_TYPE_ALARMSOURCE_ENABLE);
    auto& sources = c.context.AlarmSources();
    if (index < 0 || static_cast<size_t>(index) >= sources.size()) return;
    AlarmSource& source = *sources[static_cast<size_t>(index)];
    int wanted = enable != 0 ? 1 : 0;
    if (source.enabled == wanted) return;
    Log(wanted ? "Client %s enabled Alarm Source '%s'" : "Client %s disabled Alarm Source '%s'",
        c.address.c_str(), source.name.c_str());
    source.enabled = wanted;
    c.context.SourceEnabledChanged(source);
    source.Save(true, 1);
}

// A request too short for its layout still gets its end packet: the client waits for it.
void MalformedRequest(ClientConnection& c, uint32_t type, uint32_t endType) {
    // The lock is taken here because this is reached from the lock-free first phase of
    // HandleClientPacket.
    Malformed(c, type);
    std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
    SendToClient(c, endType, "");
}

// Runs without the lock. Each source index takes 4 bytes, so the count may not exceed
// Remaining()/4. With 12 bytes left, a count of 3 passes and 4 is refused. This also bounds the
// vector allocated below by the payload size.
void RequestAlarmList(ClientConnection& c, uint32_t type, ClientPayloadReader& r) {
    std::string tagFilter, areaFilter;
    int32_t stateFilter = -1, count = 0;
    r.String(tagFilter, 255);
    r.String(areaFilter, 255);
    r.Int32(stateFilter);
    r.Int32(count);
    if (!r.Ok() || count < 0 || static_cast<size_t>(count) > r.Remaining() / 4) {
        return MalformedRequest(c, type, net::PACKET_TYPE_ALARMS_END);
    }
    std::vector<int32_t> indexes(static_cast<size_t>(count));
    for (int32_t& index : indexes) r.Int32(index);
    {
        // Filters are stored under the lock because SendObjectToClients reads them under it for
        // every live event. They replace the previous filters even for an alarm list request.
        std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
        c.tagFilter = tagFilter;
        c.areaFilter = areaFilter;
    }
    // Called after the lock is released: SendAlarmList takes it a part at a time, and its caller
    // must not hold it.
    SendAlarmList(c, type == net::PACKET_TYPE_GET_ALL_ALARMS, stateFilter, std::move(indexes));
}

// The user is read up to 63 characters. Only a disable carries a duration, and it stays 0 for the
// other commands. Any read failure drops the whole command.
void Command(ClientConnection& c, uint32_t type, ClientPayloadReader& r) {
    int32_t handle = 0, duration = 0;
    std::string user, comment;
    r.Int32(handle);
    r.String(user, 63);
    r.String(comment);
    if (type == net::PACKET_TYPE_DISABLE) r.Int32(duration);
    if (!r.Ok()) return Malformed(c, type);
    ExecuteCommand(c.context.Alarms(), static_cast<int>(type), static_cast<uint32_t>(handle), user, comment, duration,
                   c.address);
}

// A handle of -1 asks for every object passing the filters, sent in parts. Otherwise one
// statistics frame is sent if the handle resolves to an in-use object. The end frame always
// follows, because the client waits for it.
void SendStatistics(ClientConnection& c, const uint8_t* payload, size_t size) {
    net::StatisticsRequest q;
    if (!net::DecodeStatisticsRequest(payload, size, q))
        return MalformedRequest(c, net::PACKET_TYPE_GET_STATISTICS, net::PACKET_TYPE_STATISTICS_END);
    const int32_t handle = q.handle;
    const std::string& tagFilter = q.tagFilter;
    const std::string& areaFilter = q.areaFilter;
    if (handle == -1) return SendAllStatistics(c, tagFilter, areaFilter);
    std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
    int32_t record = 0;
    if (AlarmSource* source = SourceForHandle(c.context.AlarmSources(), static_cast<uint32_t>(handle), &record)) {
        if (AlarmObject* o = source->inUse.FindByRecord(record)) {
            SendToClient(c, net::PACKET_TYPE_STATISTICS, StatisticsPacket(*source, *o));
        } else {
            Log("Unknown Alarm Handle %d from client %s, Alarm Object was not found", handle,
                c.address.c_str());
        }
    }
    SendToClient(c, net::PACKET_TYPE_STATISTICS_END, "");
}

// Already under the lock. An unknown handle is logged. A known source without that record is
// ignored silently.
void ClearStatistics(ClientConnection& c, ClientPayloadReader& r) {
    int32_t handle = 0;
    if (!r.Int32(handle)) return Malformed(c, net::PACKET_TYPE_CLEAR_STATISTICS);
    int32_t record = 0;
    AlarmSource* source =
        SourceForHandle(c.context.AlarmSources(), static_cast<uint32_t>(handle), &record);
    if (source == nullptr) {
        Log("Unknown Alarm Handle %d from client %s, Alarm Object was not found", handle,
            c.address.c_str());
        return;
    }
    AlarmObject* o = source->inUse.FindByRecord(record);
    if (o == nullptr) return;
    // Totals, hour and day buckets and the repeat count since the last ack are zeroed. The object
    // goes out without its status block and is marked changed.
    o->StatTotal = 0;
    std::memset(o->StatHours, 0, sizeof o->StatHours);
    std::memset(o->StatDays, 0, sizeof o->StatDays);
    o->RepeatedSinceLastAck = 0;
    SendObjectToClients(c.context, *source, *o, false);
    o->Changed = 1;
    Log("Alarm statistics for '%s' was cleared by client %s", o->Tag, c.address.c_str());
}

}  // namespace

ClientLinks::ClientLinks() = default;
ClientLinks::~ClientLinks() = default;

// The handle is built the same way as in object packets, so a client can match statistics to the
// objects it lists.
std::string StatisticsPacket(const AlarmSource& source, const AlarmObject& o) {
    net::AlarmStatistics s;
    s.handle = HandleOf(source, o);
    s.total = o.StatTotal;
    std::copy(std::begin(o.StatHours), std::end(o.StatHours), s.hours);
    std::copy(std::begin(o.StatDays), std::end(o.StatDays), s.days);
    return net::EncodeStatistics(s);
}

// The thread stores threadAlive = 0 as its very last step, after releasing the lock. Erasing an
// ended connection under the lock therefore waits only for the thread's exit, never on the lock
// itself.
ClientConnection::~ClientConnection() {
    if (thread.joinable()) thread.join();
}

// Clients see the tag with the source's prefix in front, which is the form their filter tokens are
// written in.
std::string ObjectPacket(const AlarmSource& source, const AlarmObject& o) {
    ClientPacketBuilder p(net::kAlarmPacketBuffer);
    std::string shownTag = source.tagPrefix;
    shownTag.append(o.TagText());
    net::AppendObjectFields(p, HandleOf(source, o), shownTag, o);
    net::AppendStatusBlock(p, o);
    return p.Payload();
}

std::string StatusPacket(const AlarmSource& source, const AlarmObject& o) {
    ClientPacketBuilder p(net::kStatusPacketBuffer);
    p.Int32(HandleOf(source, o));
    net::AppendStatusBlock(p, o);
    return p.Payload();
}

// Any result other than Queued closes the connection, but only an overflow is logged. Once closed,
// SocketOpen fails, so later sends return false without touching the queue.
bool SendToClient(ClientConnection& c, const net::OutboundQueue::Bytes& frame) {
    if (!c.SocketOpen()) return false;
    using Result = net::OutboundQueue::PushResult;
    Result result = c.queue.Push(frame);
    if (result == Result::Queued) return true;
    if (result == Result::Overflow) {
        Log("Client %s does not read what we send, closing the connection", c.address.c_str());
    }
    c.CloseSocket();
    return false;
}

// Encodes one frame per call. Broadcasts use the shared-bytes overload instead, so one encoding
// serves every queue.
bool SendToClient(ClientConnection& c, uint32_t type, std::string_view payload) {
    return SendToClient(c, std::make_shared<const std::string>(net::EncodeFrame(type, payload)));
}

// The mutex is recursive, so callers already holding the lock may call this. Bytes are built only
// when the first matching client is found: with no listener, no packet is ever encoded.
void SendObjectToClients(ClientLinkContext& context, AlarmSource& source, AlarmObject& o, bool withStatus) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    // Built once, shared by every connection's queue; the object and its status go as one
    // piece, so a flood costs each queue one push per event.
    net::OutboundQueue::Bytes packets;
    for (auto& c : context.Clients().connections) {
        if (!c->SocketOpen() || !MatchesFilter(source, c->tagFilter, c->areaFilter, o.TagText(), o.Area)) {
            continue;
        }
        // While this client's alarm list has still to reach the object, the list record will carry
        // the current state. A live frame now would send it twice or out of order.
        if (ListHasStillToSend(*c, source, o)) continue;  // its list record will carry this
        if (!packets) {
            std::string bytes = net::EncodeFrame(net::PACKET_TYPE_ALARM, ObjectPacket(source, o));
            if (withStatus) bytes += net::EncodeFrame(net::PACKET_TYPE_ALARM_STATUS, StatusPacket(source, o));
            packets = std::make_shared<const std::string>(std::move(bytes));
        }
        SendToClient(*c, packets);
    }
}

// Index, enabled and running flags go to every open connection, whatever its filters.
void SendSourceStatusToClients(ClientLinkContext& context, AlarmSource& source) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    ClientPacketBuilder p;
    p.Int32(source.index).Int32(source.enabled).Int32(source.running);
    auto frame = std::make_shared<const std::string>(
        net::EncodeFrame(net::PACKET_TYPE_ALARMSOURCE_STATUS, p.Payload()));
    for (auto& c : context.Clients().connections) SendToClient(*c, frame);
}

// True when the list holds any connection, even if every send failed.
bool SendStandbyToClients(ClientLinkContext& context) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    auto& clients = context.Clients().connections;
    for (auto& c : clients) SendToClient(*c, net::PACKET_TYPE_SERVER_STANDBY, "");
    return !clients.empty();
}

// Called under the lock. Connections whose thread has ended are erased, and their destructors join
// the finished threads. Only the remaining ones run their timers.
void ClientConnectionTimers(ClientLinkContext& context, int elapsedMs) {
    auto& connections = context.Clients().connections;
    auto ended = [](const std::unique_ptr<ClientConnection>& c) { return c->threadAlive.load() == 0; };
    connections.erase(std::remove_if(connections.begin(), connections.end(), ended), connections.end());
    for (auto& c : connections) ClientTimers(*c, elapsedMs);
}

void CloseClientConnections(ClientLinkContext& context) {
    for (auto& connection : context.Clients().connections) connection->CloseSocket();
}

// A countdown of 0 or less is inactive. For example, an interval of 10000 with passes of 3000 ms
// counts 7000, 4000, 1000, then -2000, and at that point it sends a keepalive and resets to 10000.
// A failed send leaves the countdown at or below 0, so no further keepalives are tried on a
// connection that is already closed.
void ClientTimers(ClientConnection& c, int elapsedMs) {
    if (!c.SocketOpen() || c.threadAlive.load() == 0) return;
    if (c.keepAliveCountdown > 0) {
        c.keepAliveCountdown -= elapsedMs;
        if (c.keepAliveCountdown <= 0) {
            if (SendToClient(c, net::PACKET_TYPE_KEEPALIVE, "")) {
                c.keepAliveCountdown = c.context.ClientSettings().keepAliveInterval;
            } else {
                Log("Could not send KeepAlive to client '%s', closed socket", c.address.c_str());
            }
        }
    }
    // Reset to the timeout by every packet received in HandleClientPacket. Running out closes the
    // connection.
    if (c.receiveCountdown > 0) {
        c.receiveCountdown -= elapsedMs;
        if (c.receiveCountdown <= 0) {
            c.CloseSocket();
            Log("Did not receive KeepAlive from client '%s', closed socket", c.address.c_str());
        }
    }
}

// Handling runs in two phases. File, history, alarm list and statistics requests are answered
// after the first lock is released, because they either read only files or take the lock a part at
// a time. Everything else runs under one lock.
void HandleClientPacket(ClientConnection& c, uint32_t type, const uint8_t* payload, size_t size) {
    ClientLinkContext& context = c.context;
    ClientPayloadReader r(payload, size);
    {
        // Any packet shows the client is alive, also one answered without the lock below,
        // and whatever comes first identifies the client.
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        c.receiveCountdown = context.ClientSettings().keepAliveTimeout;
        if (c.identified == 0) {
            Identify(c, type, payload, size);
            // An identify packet is fully handled by Identify. Any other first packet goes on to
            // be dispatched like later ones.
            if (type == net::PACKET_TYPE_IDENTIFY) return;
        }
    }
    // The requests that only read files work without the alarm data lock.
    switch (type) {
        case net::PACKET_TYPE_GET_FILE: {
            std::string name;
            if (!r.String(name, 259)) return Malformed(c, type);
            return SendFile(c, name);
        }
        case net::PACKET_TYPE_SET_COMMENT: {
            int32_t handle = 0;
            std::string tag, path, text;
            r.Int32(handle);
            r.String(tag, 255);
            r.String(path, 259);
            r.Bytes32(text);
            if (!r.Ok()) return Malformed(c, type);
            return SaveComment(c, static_cast<uint32_t>(handle), tag, text);
        }
        case net::PACKET_TYPE_GET_HISTORY:
            return AnswerHistoryQuery(c, payload, size);
        // Long answers take the lock a part at a time.
        case net::PACKET_TYPE_GET_ALL_ALARMS:
        case net::PACKET_TYPE_GET_ALARMS:
            return RequestAlarmList(c, type, r);
        case net::PACKET_TYPE_GET_STATISTICS:
            return SendStatistics(c, payload, size);
        default:
            break;
    }

    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    switch (type) {
        // Keepalives need nothing beyond the countdown reset above. A repeated identify and an
        // execute packet are accepted and ignored.
        case net::PACKET_TYPE_KEEPALIVE:
        case net::PACKET_TYPE_IDENTIFY:
        case net::PACKET_TYPE_EXECUTE:
            break;
        case net::PACKET_TYPE_ALARMSOURCE_ENABLE:
            EnableSource(c, r);
            break;
        case net::PACKET_TYPE_ACK:
        case net::PACKET_TYPE_DISABLE:
        case net::PACKET_TYPE_ENABLE:
        case net::PACKET_TYPE_INACTIVATE:
        case net::PACKET_TYPE_ACTIVATE:
        case net::PACKET_TYPE_REMOVE:
            Command(c, type, r);
            break;
        case net::PACKET_TYPE_CLEAR_STATISTICS:
            ClearStatistics(c, r);
            break;
        case net::PACKET_TYPE_GET_COMMONFILTERS:
            SendCommonFilters(c);
            break;
        case net::PACKET_TYPE_SET_COMMONFILTER:
        case net::PACKET_TYPE_DELETE_COMMONFILTER: {
            net::CommonFilter filter;
            if (!net::DecodeCommonFilterRequest(payload, size, filter)) return Malformed(c, type);
            // A null definition means deletion, so set and delete share one decoder and one call.
            SetCommonFilter(c, filter.name, type == net::PACKET_TYPE_SET_COMMONFILTER ? &filter.definition : nullptr);
            break;
        }
        case net::PACKET_TYPE_GET_COMMENT: {
            int32_t handle = 0;
            std::string tag;
            r.Int32(handle);
            r.String(tag, 255);
            if (!r.Ok()) return Malformed(c, type);
            SendComment(c, static_cast<uint32_t>(handle), tag);
            break;
        }
        case net::PACKET_TYPE_SET_SMALLCOMMENT: {
            int32_t handle = 0;
            std::string text;
            r.Int32(handle);
            r.String(text, net::kSmallCommentMax);
            if (!r.Ok()) return Malformed(c, type);
            SetSmallComment(c, static_cast<uint32_t>(handle), text);
            break;
        }
        case net::PACKET_TYPE_SUBSCRIBE: {
            int32_t id = 0;
            std::string sourceName, tagPrefix, pattern;
            r.Int32(id);
            r.String(sourceName, 511);
            r.String(tagPrefix, 511);
            r.String(pattern, 511);
            if (!r.Ok()) return Malformed(c, type);
            Subscribe(c, id, sourceName, tagPrefix, pattern);
            break;
        }
        case net::PACKET_TYPE_UNSUBSCRIBE: {
            int32_t id = 0;
            if (!r.Int32(id)) return Malformed(c, type);
            Unsubscribe(c, id);
            break;
        }
        default:
            Log("Unknown packet type %08x from client %s", type, c.address.c_str());
            break;
    }
}

// Reads frames until the socket ends or a frame exceeds the payload limit. Every frame goes to
// HandleClientPacket on this thread, so one client's requests are handled in order.
void ClientConnectionThread(ClientConnection* c) {
    ClientLinkContext& context = c->context;
    net::ReadEnd end = net::ReadFrames(c->socket, net::kClientReceiveBuffer, net::kClientMaxPayload,
                                       [c](const net::Frame& frame) {
                                           HandleClientPacket(*c, frame.type, frame.payload, frame.payloadSize);
                                           return true;
                                       });
    if (end == net::ReadEnd::TooLarge) {
        Log("Packet size error receiving from %s", c->address.c_str());
    } else if (context.AlarmThreadsRunning()) {
        Log("Closing client socket (%s)", c->address.c_str());
    }
    {
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        c->CloseSocket();
    }
    // The writer was started with this socket, so it is stopped before the socket is closed.
    // Between the two, the closed flag set above stops new pushes.
    c->queue.Stop();
    {
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        c->socket.Close();
    }
    // Must stay last: ClientConnectionTimers may destroy the connection as soon as it sees 0.
    c->threadAlive.store(0);
}

void ClientListenerThread(ClientLinkContext& context) {
    static constexpr net::ListenerTexts kTexts{
        "Couldn't create Client listen socket for port %d", "Couldn't bind server socket for port %d",
        "Couldn't set socket in listening mode for port %d",
        "Some error occured, no clients will be able to connect (tried port %d)",
        "Waiting for new Client connections at port %d"};
    // Accepts while the alarm threads run. The second predicate, whether the server is active, is
    // passed to the loop alongside them. Each accepted socket goes to AdmitClientConnection.
    net::ListenLoop(
        context.Clients().listener, context.ClientSettings().port, kTexts,
        [&context] { return context.AlarmThreadsRunning(); }, [&context] { return context.IsActive(); },
        [&context](platform::net::Socket accepted) { AdmitClientConnection(context, std::move(accepted)); });
}

void AdmitClientConnection(ClientLinkContext& context, platform::net::Socket accepted) {
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    // The stop closes every connection it finds in the list under this lock, after it has
    // cleared the running flag; one added later would keep its thread, and the stop would
    // wait for it for ever.
    if (!context.AlarmThreadsRunning()) return;
    auto& connections = context.Clients().connections;
    // At the limit, the accepted socket is not admitted and is released when this function
    // returns.
    if (connections.size() >= kMaxClients) {
        Log("Too many connections (max %d simultanously connections), rejecting %s",
            kMaxClients, accepted.PeerText().c_str());
        return;
    }
    auto c = std::make_unique<ClientConnection>(context, std::move(accepted));
    const ClientLinkSettings settings = context.ClientSettings();
    c->keepAliveCountdown = settings.keepAliveInterval;
    c->receiveCountdown = settings.keepAliveTimeout;
    // The writer must run before the first SendToClient, because sends only push onto its queue.
    // Welcome and server info are queued before the reader thread exists, so they always reach the
    // client first.
    c->queue.Start(c->socket);
    SendToClient(*c, net::PACKET_TYPE_WELCOME, WelcomePayload(context));
    SendToClient(*c, net::PACKET_TYPE_SERVER_INFO, ServerInfoPayload(context));
    Log("%s connected as client", c->address.c_str());
    ClientConnection* raw = c.get();
    // The raw pointer stays valid because the list owns the connection through a unique_ptr, and
    // the entry leaves the list only once threadAlive is 0.
    connections.push_back(std::move(c));
    if (!StartCounted(context.ConnectionThreads(), raw->thread, "client connection",
                      [raw] { ClientConnectionThread(raw); })) {
        // If the thread cannot start, the connection that was just pushed is removed again and
        // destroyed with its entry.
        connections.pop_back();
    }
}

}  // namespace heraldon
