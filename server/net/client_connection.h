// One client connection (an operator's program) and the client side of the server.
//
// A ClientConnection is owned by its link's connection list (ClientLinks); every field but
// threadAlive is guarded by the alarm data lock. It reaches the server only through the
// ClientLinkContext it was made with. Its thread owns the socket and alone
// closes it; others call CloseSocket(). Everything sent goes through the connection's
// queue and its own writer thread, so a client that stops reading never holds up the event
// path or the other clients: it is closed once its queue overflows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "server/net/client_link_context.h"
#include "server/net/outbound_queue.h"
#include "server/store/alarm_source.h"

namespace heraldon {

// What may wait for one client: live events go onto its queue as they happen, and a client
// that lets more than this gather is closed. A second or so of a heavy flood, so that 200
// stalled clients cost far less than the machine has. Long answers (alarm lists,
// statistics, history, files) never need the room: they are produced a part at a time as
// the client reads (SendInParts), keeping to a quarter of it.
constexpr size_t kClientQueueLimit = 8 * 1024 * 1024;
// The limit new connections get; tests make it small.
size_t ClientQueueLimit();
void SetClientQueueLimit(size_t bytes);
constexpr int kMaxClients = 200;

// Where an alarm list being sent stands. Guarded by the alarm data lock.
struct AlarmListProgress {
    std::vector<int32_t> indexes;  // the sources as requested
    size_t position = 0;           // in indexes
    std::optional<AlarmObjectList::Cursor> cursor;  // in the in-use list at position
    // For each source, the last position at which it is requested; -1 when it is not.
    std::array<int, kMaxAlarmSources> lastPosition;

    // Whether the list has still to reach the object and send it.
    bool Reaches(const AlarmSource& source, const AlarmObject& object) const;
};

struct Subscription {
    std::string sourceName;
    std::string tagPrefix;
    std::string pattern;
    int32_t disabledOrMissing = 0;
    int32_t active = 0;
    int32_t acked = 0;
    int32_t recalcNeeded = 0;
    AlarmSource* source = nullptr;
    bool resolved = false;  // the group's objects have been collected
    std::vector<AlarmObject*> objects;
    uint16_t id = 0;
};

struct ClientConnection {
    ClientConnection(ClientLinkContext& linkContext, platform::net::Socket s)
        : context(linkContext), socket(std::move(s)), address(socket.PeerText()) {}
    ~ClientConnection();

    ClientLinkContext& context;
    platform::net::Socket socket;
    std::string address;
    int receiveCountdown = 0;
    int keepAliveCountdown = 0;
    std::string tagFilter;
    std::string areaFilter;
    int identified = 0;
    int clientKind = 0;
    std::atomic<int> threadAlive{1};
    std::string userName;
    std::list<Subscription> subscriptions;
    std::atomic<int> closed{0};
    const size_t queueLimit = ClientQueueLimit();
    net::OutboundQueue queue{queueLimit};
    // The alarm list being sent, while one is: live events for the objects it has still to
    // reach are left to it (client_answers.cc).
    std::unique_ptr<AlarmListProgress> listing;
    std::thread thread;

    bool SocketOpen() const { return closed.load() == 0 && socket.IsOpen(); }
    void CloseSocket() {
        closed.store(1);
        socket.Shutdown();
    }
};

// Under the alarm data lock. False when the connection is gone or its queue overflowed
// (the connection is then closed, as after a failed send).
bool SendToClient(ClientConnection& connection, uint32_t type, std::string_view payload);
bool SendToClient(ClientConnection& connection, const net::OutboundQueue::Bytes& frame);

// Whether a client's tag and area filters let an object of source through.
bool MatchesFilter(const AlarmSource& source, std::string_view tagFilter,
                   std::string_view areaFilter, std::string_view tag, int32_t area);

// The object block and the status block of an object, as clients read them.
std::string ObjectPacket(const AlarmSource& source, const AlarmObject& object);
std::string StatusPacket(const AlarmSource& source, const AlarmObject& object);

// Distribution to every client whose filters match (under the alarm data lock).
void SendObjectToClients(ClientLinkContext& context, AlarmSource& source, AlarmObject& object,
                         bool withStatus);
void SendSourceStatusToClients(ClientLinkContext& context, AlarmSource& source);
// A standby server tells every client so; true when there was any.
bool SendStandbyToClients(ClientLinkContext& context);

// Keepalive timers; every supervisory pass, under the lock.
void ClientTimers(ClientConnection& connection, int elapsedMs);
// Every supervisory pass, under the lock: ended connections leave the list, the others'
// timers run.
void ClientConnectionTimers(ClientLinkContext& context, int elapsedMs);
// At the stop of the alarm threads, under the lock: every connection is closed.
void CloseClientConnections(ClientLinkContext& context);

// Long answers, sent a part at a time as the client reads (client_answers.cc).
// A batch of frames for one client, built under the alarm data lock.
class AnswerBatch {
public:
    explicit AnswerBatch(ClientConnection& connection);
    void Add(uint32_t type, std::string_view payload);
    // The client has enough waiting: send what is gathered, let go of the lock and wait.
    bool Full();
    // Pushes what is gathered; false when the connection is gone.
    bool Flush();

private:
    ClientConnection& connection_;
    std::string bytes_;
};
// Runs step under the alarm data lock again and again, letting it go and waiting for the
// client to read in between, until step returns true (done) or the connection closes or
// the server stops. step adds to the batch until the batch is full; the batch is flushed
// before the lock is let go. The caller must not hold the lock.
void SendInParts(ClientConnection& connection, const std::function<bool(AnswerBatch&)>& step);
// Without the lock: when the client has enough waiting, waits until it has read some.
// False when the connection closed or the server stops.
bool WaitForClientToRead(ClientConnection& connection);
// The alarm list request (after its filters and source list have been read) and the
// statistics of every object that passes the filters.
void SendAlarmList(ClientConnection& connection, bool all, int32_t stateFilter,
                   std::vector<int32_t> sourceIndexes);
void SendAllStatistics(ClientConnection& connection, const std::string& tagFilter,
                       const std::string& areaFilter);
std::string StatisticsPacket(const AlarmSource& source, const AlarmObject& object);
// Whether the alarm list being sent to the client has still to reach the object (under
// the alarm data lock).
bool ListHasStillToSend(const ClientConnection& connection, const AlarmSource& source,
                        const AlarmObject& object);

void ClientListenerThread(ClientLinkContext& context);
// What the listener does with an accepted connection: the connection joins the list and
// gets its thread, or is closed.
void AdmitClientConnection(ClientLinkContext& context, platform::net::Socket accepted);
void ClientConnectionThread(ClientConnection* connection);
void HandleClientPacket(ClientConnection& connection, uint32_t type, const uint8_t* payload,
                        size_t size);

// The client services riding on the connection.
void SendFile(ClientConnection& connection, const std::string& name);
void SendCommonFilters(ClientConnection& connection);
void SetCommonFilter(ClientConnection& connection, const std::string& key, const std::string* value);
void SendComment(ClientConnection& connection, uint32_t handle, const std::string& tag);
void SaveComment(ClientConnection& connection, uint32_t handle, const std::string& tag,
                 const std::string& text);
void SetSmallComment(ClientConnection& connection, uint32_t handle, const std::string& text);
void Subscribe(ClientConnection& connection, int32_t id, const std::string& sourceName,
               const std::string& tagPrefix, const std::string& pattern);
void Unsubscribe(ClientConnection& connection, int32_t id);
void RecalculateSubscriptions(ClientLinkContext& context);
// The history query; answered from the day files, without the alarm data lock.
void AnswerHistoryQuery(ClientConnection& connection, const uint8_t* payload, size_t size);
void DropAllSubscriptions(ClientLinkContext& context);

// The comment file of a tag as clients show it: the source's "Comment/" folder and the tag
// with every character that could leave the folder or trouble a file system replaced.
std::string CommentFilePath(const AlarmSource& source, std::string_view shownTag);
std::string SanitisedTag(std::string_view shownTag);

}  // namespace heraldon
