// The link threads of the redundant pair and the packets both ways.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "server/base/log.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "server/net/frame_reader.h"
#include "server/redundancy/redundancy.h"
#include "server/store/alarm_object_format.h"
#include "server/store/user_names.h"

namespace heraldon {

using namespace redundancy;
using net::ClientPacketBuilder;
using net::ClientPayloadReader;

namespace {

// Replicated writes go onto the queue as they are made, a save waiting between its steps
// while the link is full (a save of a million changed records is gigabytes); whole files
// go a part at a time (SendFile).
std::atomic<size_t> g_queueLimit{256 * 1024 * 1024};
// A file part is read when no more than this waits on the link.
constexpr size_t kFileRoom = 8 * 1024 * 1024;

// The largest file either kind can be: fragments and file data must stay within it.
constexpr int64_t kMaxAlarmFile =
    static_cast<int64_t>(alarm_file::kHeaderSize) + alarm_file::kMaxRecords * static_cast<int64_t>(alarm_file::kRecordSize);
// Bounds the user-name transfer the same way as kMaxAlarmFile bounds alarm files: a header plus
// the most names the file can hold.
constexpr int64_t kMaxUserFile =
    static_cast<int64_t>(user_file::kHeaderSize) + static_cast<int64_t>(user_file::kMaxNames * user_file::kRecordSize);

// Linear, case-insensitive search in source order, so the first matching source wins. Returns
// nullptr when no source matches, and every caller then ignores the packet rather than closing the
// link.
AlarmSource* SourceByName(RedundancyContext& context, const std::string& name) {
    for (auto& source : context.AlarmSources()) {
        if (platform::text::EqualsNoCase(source->name, name)) return source.get();
    }
    return nullptr;
}

// Offset, length and bytes of a data or fragment packet, checked against the payload.
struct Chunk {
    // Read with a limit of 255 characters.
    std::string source;
    // Widened from the 32-bit wire value as unsigned, so a negative wire value becomes a large
    // offset and can never address before the start of a file.
    int64_t offset = 0;
    int32_t length = 0;
    // Points into the frame's payload and owns nothing, so it is valid only while the handler that
    // parsed it runs.
    const char* bytes = nullptr;
};

// Reads the name, the offset and the length in that order. It rejects a failed read, a negative
// length, a length larger than the bytes left, and an end past the smaller of the kind's largest
// file and kMaxFileEnd. Trailing bytes after the data are tolerated because the length is compared
// with Remaining() using <=, not ==.
bool ReadChunk(const uint8_t* payload, size_t size, Chunk& chunk, int64_t maxFile) {
    ClientPayloadReader r(payload, size);
    int32_t offset = 0;
    r.String(chunk.source, 255);
    r.Int32(offset);
    r.Int32(chunk.length);
    chunk.offset = static_cast<uint32_t>(offset);
    if (!r.Ok() || chunk.length < 0 || static_cast<size_t>(chunk.length) > r.Remaining() ||
        chunk.offset + chunk.length > std::min(maxFile, kMaxFileEnd)) {
        return false;
    }
    // size - Remaining() is the number of bytes the reader consumed, so the data starts right
    // after the two Int32 fields.
    chunk.bytes = reinterpret_cast<const char*>(payload + (size - r.Remaining()));
    return true;
}

// A fragment of an alarm object file is its header or whole records.
bool IsAlarmFileFragment(const Chunk& c) {
    // A fragment at offset 0 may only rewrite the header (a zero length passes), never reach into
    // the records.
    if (c.offset == 0) return c.length <= static_cast<int32_t>(alarm_file::kHeaderSize);
    // An offset between 1 and kHeaderSize-1 gives a negative value here and fails. A fragment at
    // kHeaderSize + 3*kRecordSize with length 2*kRecordSize passes; one at kHeaderSize + 1 does
    // not.
    int64_t records = c.offset - static_cast<int64_t>(alarm_file::kHeaderSize);
    return records >= 0 && records % static_cast<int64_t>(alarm_file::kRecordSize) == 0 &&
           c.length % static_cast<int32_t>(alarm_file::kRecordSize) == 0;
}

// A received file that is not a sound current alarm object file is never installed.
bool PassesAlarmFileCheck(const std::string& path) {
    // A file too short for the 8-byte header fails at ReadAt.
    platform::File file = platform::File::OpenReadOnly(path);
    uint8_t header[8];
    if (!file.IsOpen() || !file.ReadAt(0, header, sizeof header)) return false;
    // The header's first word is the format version and the second is the record count.
    uint32_t version = net::GetU32(header), count = net::GetU32(header + 4);
    // The size must equal RecordOffset(count) exactly, so a copy that is truncated or has bytes
    // past its last record is rejected, as is one from another format version.
    return version == alarm_file::kVersion && count <= alarm_file::kMaxRecords &&
           file.Size() == alarm_file::RecordOffset(count);
}

}  // namespace

// Takes effect at the next Attach; a queue that already exists keeps the limit it was made with.
void SetRedundancyQueueLimit(size_t bytes) { g_queueLimit.store(bytes); }

// Only stores the context; no thread starts here.
Redundancy::Redundancy(RedundancyContext& context) : context_(context) {}

// The sockets are shut down and the listener stopped first, so that a thread blocked in a read or
// in accept returns before the joins wait for it.
Redundancy::~Redundancy() {
    client_.socket.Shutdown();
    server_.socket.Shutdown();
    listener_.Stop();
    if (clientThread_.joinable()) clientThread_.join();
    if (serverThread_.joinable()) serverThread_.join();
    if (keepAliveThread_.joinable()) keepAliveThread_.join();
}

// closed is cleared only after the queue exists and is started, so Open() never reports a link
// that Send could not use.
void Redundancy::Attach(Link& link, platform::net::Socket socket) {
    std::lock_guard<std::mutex> guard(link.lock);
    link.socket = std::move(socket);
    link.queueLimit = g_queueLimit.load();
    link.queue = std::make_unique<net::OutboundQueue>(link.queueLimit);
    link.queue->Start(link.socket);
    link.closed.store(0);
}

// Marking the link closed and shutting the socket down under the lock makes every later Send fail
// and lets a writer blocked on the socket return. Only then is the queue destroyed, outside the
// lock, followed by the final Close.
void Redundancy::Detach(Link& link) {
    std::unique_ptr<net::OutboundQueue> queue;
    {
        std::lock_guard<std::mutex> guard(link.lock);
        link.closed.store(1);
        link.socket.Shutdown();
        queue = std::move(link.queue);
    }
    queue.reset();  // joins the writer, outside the lock
    std::lock_guard<std::mutex> guard(link.lock);
    link.socket.Close();
}

// Any push result other than Queued, for example a full queue, ends the connection instead of
// blocking the caller. The shutdown makes the owning thread's ReceiveLoop return, and that thread
// then detaches the link.
bool Redundancy::Send(Link& link, uint32_t type, const std::string& payload) {
    std::lock_guard<std::mutex> guard(link.lock);
    if (!link.Open() || !link.queue) return false;
    if (link.queue->Push(net::EncodeFrame(type, payload)) == net::OutboundQueue::PushResult::Queued) {
        return true;
    }
    link.closed.store(1);
    link.socket.Shutdown();
    return false;
}

// Five Int32 fields: protocol version, server type, 1 or 0 for active, a zero, and the instance
// id. It goes only on the partner's connection to us; the partner's client thread reads it in
// HandleServerStatus.
void Redundancy::SendStatus() {
    ClientPacketBuilder p;
    p.Int32(kProtocolVersion).Int32(ServerType()).Int32(context_.IsActive() ? 1 : 0).Int32(0);
    p.Int32(static_cast<int32_t>(context_.InstanceId()));
    if (server_.Open() && !Send(server_, REDUNDANT_PACKET_TYPE_SERVER_STATUS, p.Payload())) {
        Log("Failed to send status updates to our redundant counterpart (client)");
    }
}

// Goes on our own connection to the partner. Together with SendStatus on the other link, each
// direction carries traffic every interval, which keeps both of the partner's receive loops under
// the silence limit.
void Redundancy::SendKeepAlive() {
    if (client_.Open() && !Send(client_, REDUNDANT_PACKET_TYPE_KEEPALIVE, "")) {
        Log("Failed to send status updates to our redundant counterpart (server)");
    }
}

// Five keep-alive intervals, but never less than three seconds. An interval of 1000 gives 5000 ms,
// while 400 gives 3000.
int Redundancy::SilenceLimitMs() const {
    return std::max(3000, 5 * context_.RedundancySettings().keepAliveInterval);
}

// room is min(8 MiB, queueLimit / 2): 8 MiB with the default 256 MiB limit, 512 KiB when a test
// sets 1 MiB. The queue is polled every 5 ms.
bool Redundancy::WaitForRoom(Link& link) {
    int waited = 0;
    // SIZE_MAX makes the first look count as progress.
    size_t last = SIZE_MAX;
    for (;;) {
        size_t queued = 0, room = 0;
        {
            std::lock_guard<std::mutex> guard(link.lock);
            if (!link.Open() || !link.queue) return false;
            queued = link.queue->QueuedBytes();
            room = std::min(kFileRoom, link.queueLimit / 2);
        }
        if (queued <= room) return true;
        // At shutdown the wait gives up without closing the link.
        if (!context_.IsRunning()) return false;
        // The counter restarts whenever the queue shrank since the last look, so only time without
        // any progress counts. With a 1000 ms interval, 5000 ms of a queue that never shrinks
        // closes the link.
        waited = queued < last ? 0 : waited + 5;
        last = queued;
        if (waited >= SilenceLimitMs()) {
            Log("Redundant counterpart took nothing for %d ms, closing the link", waited);
            std::lock_guard<std::mutex> guard(link.lock);
            // Closing works like a failed Send: the receive loop ends and the owning thread
            // detaches.
            link.closed.store(1);
            link.socket.Shutdown();
            return false;
        }
        platform::clock::SleepMs(5);
    }
}

// Sends beginType with the name, then parts as beginType + 1 carrying offset, length and bytes,
// then beginType + 2. This relies on each kind's begin, data and end types being consecutive. The
// name is empty for user names.
bool Redundancy::SendFile(AlarmSource* source, uint32_t beginType, const platform::File& file,
                          int64_t length) {
    std::string name = source != nullptr ? source->name : "";
    // A part at a time, each read and queued under the alarm data lock (and the source's
    // write lock, so that a save's write is either wholly in the part or behind it):
    // a write to a part already sent follows it as a fragment, a write to a part not
    // yet sent is in the part when it is read. The receiver applies fragments to the
    // copy it is receiving, so the copy ends as the file is, whatever its size.
    if (length > kMaxFileEnd) {
        // Nothing at all is sent, so the partner never opens a copy of this file.
        Log("AlarmSource '%s': the file is %lld bytes, more than the redundant link can carry", name.c_str(),
            static_cast<long long>(length));
        return false;
    }
    bool begun = false;
    // One buffer of kFileChunk bytes is reused for every part.
    std::string chunk(kFileChunk, '\0');
    // The !begun term makes the first pass send only the begin packet. A length of 0 or less
    // returns at the check below, so an empty file is never sent.
    for (int64_t offset = 0; !begun || offset < length;) {
        // Each step waits for room without the lock, then rechecks under it. A server that stopped
        // being active stops mid-file and sends no end packet, so the receiver never marks that
        // copy as whole.
        if (!WaitForRoom(server_)) return false;
        std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
        if (!context_.IsActive() || !file.IsOpen() || length <= 0) return false;
        if (!begun) {
            if (!Send(server_, beginType, ClientPacketBuilder().String(name).Payload())) return false;
            begun = true;
            // continue makes the first part wait for room again.
            continue;
        }
        std::unique_lock<std::mutex> writing;
        // The user-name file (source nullptr) has no write lock to take.
        if (source != nullptr) writing = std::unique_lock<std::mutex>(source->fileWriteLock);
        // The last part carries the rest. A file of 2.5 chunks goes as kFileChunk, kFileChunk,
        // then half a chunk.
        size_t n = static_cast<size_t>(std::min<int64_t>(kFileChunk, length - offset));
        if (!file.ReadAt(offset, chunk.data(), n)) return false;
        ClientPacketBuilder p;
        // kMaxFileEnd bounds the offset; the receiver reads it back as unsigned.
        p.String(name).Int32(static_cast<int32_t>(offset)).Int32(static_cast<int32_t>(n));
        p.Raw(std::string_view(chunk.data(), n));
        if (!Send(server_, beginType + 1, p.Payload())) return false;
        offset += static_cast<int64_t>(n);
    }
    // The end packet is queued under the alarm data lock, so it follows any fragment a writer
    // queued while holding that lock.
    std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
    return Send(server_, beginType + 2, ClientPacketBuilder().String(name).Payload());
}

// Wakes every 20 ms and sends once more than keepAliveInterval ms have passed. An interval of 1000
// sends every 1020 ms.
void Redundancy::KeepAliveThread() {
    int sinceMs = 0;
    while (context_.IsRunning() && ServerType() != 0) {
        platform::clock::SleepMs(20);
        sinceMs += 20;
        if (sinceMs <= context_.RedundancySettings().keepAliveInterval) continue;
        sinceMs = 0;
        SendStatus();
        SendKeepAlive();
    }
}

// Only paired, with the partner connected to us, and only while active. The write leaves as three
// frames: begin, update with offset, length and bytes, and end.
void Redundancy::MirrorWrite(AlarmSource& source, int64_t offset, const uint8_t* bytes, size_t size) {
    if (ServerType() == 0 || !server_.Open() || !context_.IsActive()) return;
    if (offset + static_cast<int64_t>(size) > kMaxFileEnd) return;  // SendFile has said why
    // The name-only payload serves both the begin and the end frame.
    ClientPacketBuilder name;
    name.String(source.name);
    ClientPacketBuilder p;
    p.String(source.name).Int32(static_cast<int32_t>(offset)).Int32(static_cast<int32_t>(size));
    p.Raw(std::string_view(reinterpret_cast<const char*>(bytes), size));
    // The && chain stops at the first failed send, which has already closed the link.
    Send(server_, REDUNDANT_PACKET_TYPE_FRAGMENT_BEGIN, name.Payload()) &&
        Send(server_, REDUNDANT_PACKET_TYPE_FRAGMENT_UPDATE, p.Payload()) &&
        Send(server_, REDUNDANT_PACKET_TYPE_FRAGMENT_END, name.Payload());
}

// The result is dropped. If the link was closed meanwhile, the following MirrorWrite calls return
// early because server_ is no longer open.
void Redundancy::WaitForMirrorRoom() {
    if (ServerType() == 0 || !server_.Open() || !context_.IsActive()) return;
    WaitForRoom(server_);
}

// There is no active check here: SendFile checks IsActive at every step under the lock, so a
// standby sends nothing. The length is fixed at the time of the call.
void Redundancy::MirrorWholeFile(AlarmSource& source) {
    if (ServerType() == 0 || !server_.Open()) return;
    SendFile(&source, REDUNDANT_PACKET_TYPE_ALARMFILE_BEGIN, source.objectFile, source.objectFile.Size());
}

// The payload is the source name, the tag text, the file record, then the text with a 32-bit
// length. A comment file that cannot be read sends nothing.
void Redundancy::SendCommentFile(AlarmSource& source, const AlarmObject& o, const std::string& path) {
    if (ServerType() == 0 || !server_.Open() || !context_.IsActive()) return;
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) return;
    ClientPacketBuilder p;
    p.String(source.name).String(o.TagText()).Int32(o.FileRecord);
    // The remaining room is found by subtracting from the limit, so text and header together stay
    // within kCommentPayloadLimit.
    if (text.size() > kCommentPayloadLimit - p.Payload().size()) {
        Log("File '%s' was to big, it should have been send to redundant counterpart", path.c_str());
        return;
    }
    p.Bytes32(text);
    Send(server_, REDUNDANT_PACKET_TYPE_COMMENTFILE, p.Payload());
}

// All state is reset under the lock before any request goes out. The three requests are then
// queued in order, and the partner's server thread handles them one after another. Its
// INITIALLY_DATA_SENT therefore arrives after the end packet of every file. Send results are
// ignored; a failed send closes the link.
void Redundancy::RequestAllFiles() {
    std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
    databasesComplete_.store(0);
    // Leftovers of an earlier round must never be taken for this round's copies.
    for (auto& source : context_.AlarmSources()) platform::fs::RemoveFile(source->folder + "AlarmObjects.new");
    receivedNew_.clear();
    installPending_.store(1);
    databasesRequested_.store(1);
    Send(client_, REDUNDANT_PACKET_TYPE_GETALLALARMFILES, "");
    Send(client_, REDUNDANT_PACKET_TYPE_GETUSERNAMES, "");
    Send(client_, REDUNDANT_PACKET_TYPE_INITIALLY_DATA_REQUESTED, "");
}

// Runs on the server thread for frames on the partner's connection to us, and no payload is read.
// A file request is answered inline, so this loop reads nothing more from the partner until the
// transfer is done.
bool Redundancy::HandleServerSidePacket(uint32_t type, const uint8_t*, size_t) {
    switch (type) {
        case REDUNDANT_PACKET_TYPE_KEEPALIVE:
            return true;
        case REDUNDANT_PACKET_TYPE_SERVER_STATUS:
            platform::console::Print("Got REDUNDANT_PACKET_TYPE_SERVER_STATUS\n");
            return true;
        case REDUNDANT_PACKET_TYPE_GETALLALARMFILES: {
            platform::console::Print("got REDUNDANT_PACKET_TYPE_GETALLALARMFILES\n");
            for (auto& source : context_.AlarmSources()) {
                int64_t length = 0;
                {
                    // The copy must not be up to ten seconds stale: save first. Only a
                    // server with its objects loaded may save; a standby's lists are empty
                    // and a save would cut its replicated file to the header.
                    std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
                    if (context_.IsActive() && context_.AlarmThreadsStarted()) source->Save(false, 1);
                    // Read under the same lock as the save, so the length matches the file just
                    // saved.
                    length = source->objectFile.Size();
                }
                SendFile(source.get(), REDUNDANT_PACKET_TYPE_ALARMFILE_BEGIN, source->objectFile, length);
            }
            return true;
        }
        case REDUNDANT_PACKET_TYPE_GETUSERNAMES: {
            platform::console::Print("got REDUNDANT_PACKET_TYPE_GETUSERNAMES\n");
            // If UserNames.dat does not open, SendFile returns false before its begin packet, so
            // the partner gets no user-name copy.
            platform::File names =
                platform::File::OpenReadWrite(context_.AlarmSources()[0]->folder + "UserNames.dat");
            SendFile(nullptr, REDUNDANT_PACKET_TYPE_USERNAMES_BEGIN, names, names.Size());
            return true;
        }
        case REDUNDANT_PACKET_TYPE_INITIALLY_DATA_REQUESTED:
            platform::console::Print("REDUNDANT_PACKET_TYPE_INITIALLY_DATA_REQUESTED\n");
            Log("Our redundant counterpart retrieved all databases");
            // Queued after both earlier requests were answered in order, so the partner sees it
            // after the last end packet.
            Send(server_, REDUNDANT_PACKET_TYPE_INITIALLY_DATA_SENT, "");
            return true;
        default:
            Log("Unexpected packet type (0x%08x) from redundant counterpart", type);
            // False ends the receive loop and the link.
            return false;
    }
}

// Keeps a pending whole-file copy in step with a fragment. While the copy is still arriving, the
// fragment goes into it at the same offset. After its end came, the finished .new file is reopened
// and written. Otherwise there is no copy to update. Callers hold the alarm data lock.
void Redundancy::WriteIntoNewFile(const std::string& sourceName, int64_t offset, const char* bytes,
                                  size_t size) {
    AlarmSource* source = SourceByName(context_, sourceName);
    if (source == nullptr) return;
    if (receiveFile_.IsOpen() && receiveSource_ == source->name) {
        receiveFile_.WriteAt(offset, bytes, size);
    } else if (receivedNew_.count(source->name) != 0) {
        platform::File file = platform::File::OpenReadWrite(source->folder + "AlarmObjects.new");
        file.WriteAt(offset, bytes, size);
    }
}

// Runs on the client thread for frames on our connection to the partner.
bool Redundancy::HandleClientSidePacket(uint32_t type, const uint8_t* payload, size_t size) {
    switch (type) {
        case REDUNDANT_PACKET_TYPE_KEEPALIVE:
        // Begin and end carry only the name; the update frame is complete in itself.
        case REDUNDANT_PACKET_TYPE_FRAGMENT_BEGIN:
        case REDUNDANT_PACKET_TYPE_FRAGMENT_END:
            return true;
        case REDUNDANT_PACKET_TYPE_SERVER_STATUS:
            HandleServerStatus(payload, size);
            return true;
        case REDUNDANT_PACKET_TYPE_FRAGMENT_UPDATE: {
            Chunk c;
            // A fragment that exceeds the alarm file bound or is not a header or whole records
            // closes the link.
            if (!ReadChunk(payload, size, c, kMaxAlarmFile) || !IsAlarmFileFragment(c)) return false;
            std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
            // An active server keeps its own data and ignores fragments, which is what makes the
            // active side win after a partition.
            if (context_.IsActive()) return true;
            AlarmSource* source = SourceByName(context_, c.source);
            if (source == nullptr) return true;
            // The object file may be closed, for example after InstallReceivedFiles replaced it,
            // so it is reopened on demand.
            if (!source->objectFile.IsOpen()) {
                source->objectFile = platform::File::OpenReadWrite(source->ObjectFilePath());
            }
            if (!source->objectFile.IsOpen()) return true;
            source->objectFile.WriteAt(c.offset, c.bytes, static_cast<size_t>(c.length));
            source->flushNeeded = 1;
            // A copy of the whole file waiting to be installed must not miss this write.
            WriteIntoNewFile(source->name, c.offset, c.bytes, static_cast<size_t>(c.length));
            return true;
        }
        case REDUNDANT_PACKET_TYPE_ALARMFILE_BEGIN:
        case REDUNDANT_PACKET_TYPE_USERNAMES_BEGIN: {
            std::string name;
            ClientPayloadReader r(payload, size);
            if (!r.String(name, 255)) return false;
            // Resets the transfer idle counter, as do the data and end packets.
            transferIdleMs_.store(0);
            std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
            // An unfinished copy is abandoned: a new begin closes it without marking it received.
            receiveFile_.Close();
            receiveSource_.clear();
            if (type == REDUNDANT_PACKET_TYPE_USERNAMES_BEGIN) {
                receivePath_ = context_.AlarmSources()[0]->folder + "UserNames.new";
            } else if (AlarmSource* source = SourceByName(context_, name)) {
                receivePath_ = source->folder + "AlarmObjects.new";
                receiveSource_ = source->name;
                // An earlier whole copy of this source stops counting until this one ends.
                receivedNew_.erase(source->name);
            } else {
                Log("Failed to find AlarmSource '%s' when receiving redundant alarm file", name.c_str());
                // receiveFile_ stays closed, so the data packets of this file are dropped and its
                // end packet logs an error.
                return true;
            }
            // Removing first keeps bytes of an older, longer copy from surviving past the new end.
            platform::fs::RemoveFile(receivePath_);
            receiveFile_ = platform::File::OpenReadWrite(receivePath_);
            if (!receiveFile_.IsOpen()) Log("Failed to create file '%s'", receivePath_.c_str());
            return true;
        }
        case REDUNDANT_PACKET_TYPE_ALARMFILE_DATA:
        case REDUNDANT_PACKET_TYPE_USERNAMES_DATA: {
            Chunk c;
            // Alarm data is limited by the alarm file bound and user-name data by the user file
            // bound.
            int64_t limit = type == REDUNDANT_PACKET_TYPE_ALARMFILE_DATA ? kMaxAlarmFile : kMaxUserFile;
            if (!ReadChunk(payload, size, c, limit)) return false;
            transferIdleMs_.store(0);
            std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
            // A part that arrives without an opened copy is dropped.
            if (receiveFile_.IsOpen()) receiveFile_.WriteAt(c.offset, c.bytes, static_cast<size_t>(c.length));
            return true;
        }
        case REDUNDANT_PACKET_TYPE_ALARMFILE_END:
        case REDUNDANT_PACKET_TYPE_USERNAMES_END: {
            transferIdleMs_.store(0);
            std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
            if (!receiveFile_.IsOpen()) {
                Log("Some strange error occured retrieving file");
                return true;
            }
            receiveFile_.Sync();
            receiveFile_.Close();
            // Only alarm files are recorded, because receiveSource_ is empty for user names.
            if (!receiveSource_.empty()) receivedNew_.insert(receiveSource_);
            Log("Retrieved file %s", receivePath_.c_str());
            return true;
        }
        case REDUNDANT_PACKET_TYPE_COMMENTFILE: {
            std::string name, tag, text;
            int32_t record = 0;
            ClientPayloadReader r(payload, size);
            // Name up to 255 characters, tag up to 79; only the final Bytes32 result decides
            // whether the link stays open.
            r.String(name, 255);
            r.String(tag, 79);
            r.Int32(record);
            if (!r.Bytes32(text)) return false;
            AlarmSource* source = SourceByName(context_, name);
            // There is no active check, so comment files are applied whatever the role.
            if (source == nullptr) return true;
            // The same name as on the sender: the tag as clients show it, prefix included.
            std::string path = CommentFilePath(*source, source->tagPrefix + tag);
            if (platform::fs::ReplaceFileAtomically(path, text)) {
                Log("File '%s' was created and written", path.c_str());
            } else {
                Log("File '%s' could not be created and written", path.c_str());
            }
            Log("Updated alarm comment file '%s' sent from our redundant counterpart", path.c_str());
            return true;
        }
        case REDUNDANT_PACKET_TYPE_INITIALLY_DATA_SENT:
            // The copies are installed by the start-up sequence or, on a standby, by the
            // next tick once the alarm threads are stopped.
            databasesComplete_.store(1);
            // Only sets the flag.
            return true;
        default:
            Log("Unexpected packet type (0x%08x) from redundant counterpart", type);
            return false;
    }
}

// Everything runs under the alarm data lock. While the alarm threads run, it returns with
// installPending_ still set, so a later call retries.
void Redundancy::InstallReceivedFiles() {
    std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
    // Files in use by the alarm threads are never replaced under them: the next tick
    // tries again once the main loop has stopped them.
    if (context_.AlarmThreadsStarted()) return;
    installPending_.store(0);
    std::random_device random;
    char digits[8];
    // One random suffix of three hex digits serves all sources this round; 26 gives "01a".
    std::snprintf(digits, sizeof digits, "%03x", static_cast<unsigned>(random() & 0xFFF));
    for (auto& source : context_.AlarmSources()) {
        std::string fresh = source->folder + "AlarmObjects.new";
        // A copy that did not arrive whole, or fails the format check, is deleted and the current
        // file stays.
        if (receivedNew_.count(source->name) == 0 || !PassesAlarmFileCheck(fresh)) {
            platform::fs::RemoveFile(fresh);
            continue;
        }
        // The object file is left closed; the fragment handler reopens it when needed.
        source->objectFile.Close();
        std::string current = source->ObjectFilePath();
        std::string old = source->folder + "AlarmObjects." + digits;
        // An older backup with the same suffix is replaced.
        platform::fs::RemoveFile(old);
        platform::fs::Rename(current, old);
        platform::fs::Rename(fresh, current);
        Log("Updated AlarmSource '%s' file '%s', stored old using extension '%s'", source->name.c_str(),
            current.c_str(), digits);
    }
    receivedNew_.clear();
}

void Redundancy::ReceiveLoop(Link& link, bool clientSide, const std::string& peer) {
    // The partner sends something every KeepAliveInterval; a partner silent for several
    // intervals is gone even when no connection reset ever arrives (power cut, cable).
    int silenceMs = SilenceLimitMs();
    // Each frame goes to the client-side or server-side handler, and a false return ends the loop.
    // The silence limit ends it too when nothing arrives.
    net::ReadEnd end = net::ReadFrames(link.socket, kReceiveBuffer + 1, kMaxPayload, [&](const net::Frame& f) {
        return clientSide ? HandleClientSidePacket(f.type, f.payload, f.payloadSize)
                          : HandleServerSidePacket(f.type, f.payload, f.payloadSize);
    }, silenceMs);
    switch (end) {
        case net::ReadEnd::Silent:
            Log("Redundant counterpart %s has been silent for %d ms, closing the link", peer.c_str(), silenceMs);
            break;
        case net::ReadEnd::TooLarge:
            Log("Packet size error receiving from %s", peer.c_str());
            break;
        case net::ReadEnd::Refused:
            Log("Packet type error receiving from %s", peer.c_str());
            break;
        case net::ReadEnd::Closed:
            // Only the client side logs a plain close, because the server thread logs every
            // disconnect itself.
            if (clientSide) Log("Closing redundant client socket (%s)", peer.c_str());
            break;
    }
}

// Exact match against the partner's addresses; an empty list refuses every connection.
bool Redundancy::PartnerAddressAllowed(uint32_t address) const {
    for (uint32_t allowed : partnerAddresses_) {
        if (allowed == address) return true;
    }
    return false;
}

// Connects, serves the link until it ends, then waits reconnectInterval and tries again, for as
// long as the server runs paired.
void Redundancy::ClientThread() {
    const RedundancyConfig& config = context_.RedundancySettings();
    std::string peer = platform::net::AddressText(partnerAddresses_.empty() ? 0 : partnerAddresses_[0], partnerPort_);
    Log(ServerType() == 1 ? "Redundancy Client Thread (0x%lx) is started (started as Primary)"
                          : "Redundancy Client Thread (0x%lx) is started (started as Secondary)",
        static_cast<unsigned long>(pthread_self()));
    bool reportFailure = true;
    while (context_.IsRunning() && ServerType() != 0) {
        platform::net::Socket socket = platform::net::Connect(partnerHost_, partnerPort_, config.connectTimeout);
        if (!socket.IsOpen()) {
            // A failure is logged once, and again only after a success.
            if (reportFailure) Log("Couldn't connect to Redundant Server (%s)", peer.c_str());
            reportFailure = false;
            firstAttemptDone_.store(1);
        } else {
            reportFailure = true;
            // Reset before Attach, so the per-connection flags start fresh for this link.
            typeCompared_.store(0);
            statusReceived_.store(0);
            Attach(client_, std::move(socket));
            Log("Connected to Redundant Server");
            // At start-up, and whenever this server is standby, the active partner's files
            // are fetched: after a partition the active server's data wins.
            if (!firstAttemptDone_.load() || !context_.IsActive()) RequestAllFiles();
            firstAttemptDone_.store(1);
            ReceiveLoop(client_, true, peer);
            Detach(client_);
            {
                std::lock_guard<FairRecursiveMutex> guard(context_.AlarmDataLock());
                // A copy cut off by the disconnect is closed unmarked, so it is never installed.
                receiveFile_.Close();
            }
            partnerActive_.store(0);
            // Re-evaluated after the partner was counted inactive.
            EvaluateRole();
        }
        // Waits in 50 ms steps, so shutdown is noticed within 50 ms.
        for (int waited = 0; waited < config.reconnectInterval && context_.IsRunning(); waited += 50) {
            platform::clock::SleepMs(50);
        }
    }
    Log("Leaving Redundancy Client Thread");
}

// Listens, then serves one partner connection at a time. No other connection is accepted until the
// current one ends.
void Redundancy::ServerThread() {
    const RedundancyConfig& config = context_.RedundancySettings();
    Log("Starting Redundancy Server Thread (0x%lx)", static_cast<unsigned long>(pthread_self()));
    // A port of 0 is only logged; listening is still tried.
    if (config.serverPort == 0) Log("Invalid Redundancy Server socket port number: %d", config.serverPort);
    listener_.Reset();
    while (context_.IsRunning() && ServerType() != 0) {
        platform::net::ListenError error;
        platform::net::Socket listening = platform::net::Listen(config.serverPort, &error);
        if (!listening.IsOpen()) {
            if (error == platform::net::ListenError::Create) {
                Log("Couldn't create redundancy server socket");
            } else if (error == platform::net::ListenError::Bind) {
                Log("Couldn't bind redundancy server socket (err %d)", errno);
            } else {
                Log("Couldn't set redundancy server socket into listening mode (err %d)", errno);
            }
            // The port may be held by a process that is ending: try again, never spin.
            for (int waited = 0; waited < config.reconnectInterval && context_.IsRunning(); waited += 50) {
                platform::clock::SleepMs(50);
            }
            continue;
        }
        // A false return from Set ends the thread.
        if (!listener_.Set(std::move(listening))) break;
        while (context_.IsRunning() && ServerType() != 0) {
            platform::net::Socket accepted = platform::net::Accept(listener_.Socket());
            // A failed accept closes the listener and listening starts over.
            if (!accepted.IsOpen()) break;
            std::string peer = accepted.PeerText();
            if (!PartnerAddressAllowed(accepted.PeerAddress())) {
                Log("Redundant connection from %s refused, it is not our redundant counterpart", peer.c_str());
                // The refused socket is dropped at the end of this iteration.
                continue;
            }
            Attach(server_, std::move(accepted));
            Log("Redundant client connected (%s)", peer.c_str());
            // Sent at once, so the partner need not wait for the keep-alive thread.
            SendStatus();
            ReceiveLoop(server_, false, peer);
            Detach(server_);
            Log("Redundant client disconnected (%s)", peer.c_str());
            // Re-evaluated after the partner's connection to us has ended.
            EvaluateRole();
            platform::clock::SleepMs(50);
        }
        listener_.Close();
    }
    Log("Leaving Redundancy Server Thread");
}

}  // namespace heraldon
