// Long answers to a client, produced a part at a time as the client reads them: a stalled
// client costs a bounded part of its queue, never a whole list of a million alarms.
//
// The alarm list and live events. The list is taken under the alarm data lock a part at a
// time, and events go on between the parts. The client applies packets in order, so for
// every object it must get the list record first and then every later event, and never
// an event before the record: a status for an alarm it does not know yet, or a stale
// record after a newer status, shows the operator a wrong state. While a list is being
// sent, an event for an object the list has still to reach is therefore not sent: the
// list sends that object's record when it gets there, with the state the event left. An
// event for an object the list has passed, or will never send, goes out at once.

#include <algorithm>

#include "server/base/log.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"

namespace heraldon {

namespace {

// A batch goes onto the queue when it reaches this, so that the writer has work while
// more is produced.
constexpr size_t kBatchBytes = 64 * 1024;

std::atomic<size_t> g_queueLimit{kClientQueueLimit};

// An answer pauses when this much waits for the client, and goes on when half of it is
// read: a quarter of the queue, so that live events keep the rest.
size_t AnswerHighMark(const ClientConnection& c) { return c.queueLimit / 4; }
size_t AnswerLowMark(const ClientConnection& c) { return c.queueLimit / 8; }

}  // namespace

size_t ClientQueueLimit() { return g_queueLimit.load(); }
void SetClientQueueLimit(size_t bytes) { g_queueLimit.store(bytes); }

bool AlarmListProgress::Reaches(const AlarmSource& source, const AlarmObject& object) const {
    if (source.index < 0 || source.index >= kMaxAlarmSources) return false;
    int last = lastPosition[static_cast<size_t>(source.index)];
    if (last < 0 || static_cast<size_t>(last) < position) return false;
    if (static_cast<size_t>(last) > position || !cursor) return source.inUse.Contains(&object);
    return cursor->NotPassed(&object);
}

bool ListHasStillToSend(const ClientConnection& c, const AlarmSource& source, const AlarmObject& object) {
    return c.listing && c.listing->Reaches(source, object);
}

AnswerBatch::AnswerBatch(ClientConnection& connection) : connection_(connection) {}

void AnswerBatch::Add(uint32_t type, std::string_view payload) {
    if (bytes_.empty()) bytes_.reserve(kBatchBytes + net::kClientMaxPayload);
    net::AppendU32(bytes_, static_cast<uint32_t>(payload.size()));
    net::AppendU32(bytes_, type);
    bytes_.append(payload);
    if (bytes_.size() >= std::min(kBatchBytes, AnswerHighMark(connection_) / 4)) Flush();
}

bool AnswerBatch::Full() {
    return connection_.queue.QueuedBytes() + bytes_.size() >= AnswerHighMark(connection_);
}

bool AnswerBatch::Flush() {
    if (bytes_.empty()) return connection_.SocketOpen();
    bool sent = SendToClient(connection_, std::make_shared<const std::string>(std::move(bytes_)));
    bytes_.clear();
    return sent;
}

bool WaitForClientToRead(ClientConnection& c) {
    ClientLinkContext& context = c.context;
    if (c.queue.QueuedBytes() < AnswerHighMark(c)) return c.SocketOpen();
    for (;;) {
        if (!c.SocketOpen() || !context.AlarmThreadsRunning()) return false;
        if (c.queue.WaitBelow(AnswerLowMark(c), 100)) break;
    }
    // A client that reads what it is sent is alive, even while its own packets wait
    // behind the answer.
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    c.receiveCountdown = context.ClientSettings().keepAliveTimeout;
    return c.SocketOpen();
}

void SendInParts(ClientConnection& c, const std::function<bool(AnswerBatch&)>& step) {
    for (;;) {
        {
            std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
            AnswerBatch batch(c);
            bool done = step(batch);
            if (!batch.Flush() || done) return;
        }
        if (!WaitForClientToRead(c)) return;
    }
}

void SendAlarmList(ClientConnection& c, bool all, int32_t stateFilter, std::vector<int32_t> indexes) {
    auto& sources = c.context.AlarmSources();
    {
        std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
        auto progress = std::make_unique<AlarmListProgress>();
        progress->lastPosition.fill(-1);
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (indexes[i] >= 0 && static_cast<size_t>(indexes[i]) < sources.size()) {
                progress->lastPosition[static_cast<size_t>(indexes[i])] = static_cast<int>(i);
            }
        }
        progress->indexes = std::move(indexes);
        c.listing = std::move(progress);
    }
    SendInParts(c, [&](AnswerBatch& batch) {
        AlarmListProgress& list = *c.listing;
        for (; list.position < list.indexes.size(); list.cursor.reset(), ++list.position) {
            int32_t index = list.indexes[list.position];
            if (index < 0 || static_cast<size_t>(index) >= sources.size()) {
                Log("Client %s requested unknown Alarm Source %d", c.address.c_str(), index);
                continue;
            }
            AlarmSource& source = *sources[static_cast<size_t>(index)];
            if (!list.cursor) list.cursor.emplace(source.inUse);
            while (AlarmObject* o = list.cursor->Current()) {
                if (batch.Full()) return false;
                list.cursor->Advance();
                if (stateFilter != -1 && o->State != stateFilter) continue;
                if (!all && o->State == kStateNormal) continue;
                if (!MatchesFilter(source, c.tagFilter, c.areaFilter, o->TagText(), o->Area)) continue;
                batch.Add(net::PACKET_TYPE_ALARM, ObjectPacket(source, *o));
            }
        }
        batch.Add(net::PACKET_TYPE_ALARMS_END, "");
        return true;
    });
    std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
    c.listing.reset();
}

void SendAllStatistics(ClientConnection& c, const std::string& tagFilter, const std::string& areaFilter) {
    auto& sources = c.context.AlarmSources();
    size_t position = 0;
    std::optional<AlarmObjectList::Cursor> cursor;
    SendInParts(c, [&](AnswerBatch& batch) {
        for (; position < sources.size(); cursor.reset(), ++position) {
            AlarmSource& source = *sources[position];
            if (!cursor) cursor.emplace(source.inUse);
            while (AlarmObject* o = cursor->Current()) {
                if (batch.Full()) return false;
                cursor->Advance();
                if (!MatchesFilter(source, tagFilter, areaFilter, o->TagText(), o->Area)) continue;
                batch.Add(net::PACKET_TYPE_STATISTICS, StatisticsPacket(source, *o));
            }
        }
        batch.Add(net::PACKET_TYPE_STATISTICS_END, "");
        return true;
    });
    // The cursor belongs to the lock like the list it walks.
    std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
    cursor.reset();
}

}  // namespace heraldon
