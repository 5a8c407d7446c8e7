// Files, common filters, comments and small comments for clients.

#include <climits>
#include <mutex>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "server/base/log.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"

namespace heraldon {

namespace {

using net::ClientPacketBuilder;

// Writes of the common filter file from different clients must not interleave.
std::mutex g_commonFilterLock;

// The file a client asks for, inside the data folder and nowhere else: a '\' counts as a
// '/', the name is made canonical (links followed), and only a regular file that is still
// inside the data folder is served. Empty when there is no such file.
std::string ResolveInDataFolder(const std::string& dataFolder, std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    // The data folder is made canonical as well, so that the prefix check below compares two
    // canonical paths; if the folder itself can't be resolved, no file is served at all.
    std::string folder = platform::fs::CanonicalPath(dataFolder);
    if (folder.empty()) return "";
    // The trailing '/' keeps a sibling folder that only shares the prefix, such as "data2" next to
    // "data", from passing the check.
    std::string inside = folder + "/";
    std::string resolved = platform::fs::CanonicalPath(inside + platform::text::AnsiToUtf8(name));
    if (resolved.empty()) return "";
    if (resolved.compare(0, inside.size(), inside) != 0 || !platform::fs::IsRegularFile(resolved)) return "";
    return resolved;
}

// Finds the source that owns the handle, then looks up the handle's record in that source's
// objects in use. The source is written out even when no object is found, and a null source gives
// a null object.
AlarmObject* ObjectOfHandle(ClientLinkContext& context, uint32_t handle, AlarmSource** source) {
    int32_t record = 0;
    *source = SourceForHandle(context.AlarmSources(), handle, &record);
    return *source != nullptr ? (*source)->inUse.FindByRecord(record) : nullptr;
}

}  // namespace

std::string SanitisedTag(std::string_view shownTag) {
    static constexpr std::string_view kReplaced = "{[]}\\|'/.#%*$:+?@^~";
    std::string name(shownTag);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Control characters, bytes of 128 and above, and every listed character become '_', and
        // the length is kept. For example, the tag "A/B.1" turns into "A_B_1".
        if (u < 32 || u >= 128 || kReplaced.find(c) != std::string_view::npos) c = '_';
    }
    return name;
}

std::string CommentFilePath(const AlarmSource& source, std::string_view shownTag) {
    return source.CommentFolder() + SanitisedTag(shownTag) + ".txt";
}

void SendFile(ClientConnection& c, const std::string& name) {
    ClientLinkContext& context = c.context;
    // Each packet takes the alarm data lock only while it is sent, so the lock is never held while
    // the file is being read.
    auto send = [&](uint32_t type, const std::string& payload) {
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        return SendToClient(c, type, payload);
    };
    if (name.empty()) {
        // An empty name gets size -1 and an empty path, followed by the end packet, so the client
        // still sees a complete exchange.
        send(net::PACKET_TYPE_FILE_BEGIN, ClientPacketBuilder().Int32(-1).String("").Payload());
        send(net::PACKET_TYPE_FILE_END, "");
        return;
    }
    std::string path = ResolveInDataFolder(context.DataPath(), name);
    platform::File file = path.empty() ? platform::File() : platform::File::OpenReadOnly(path);
    int64_t size = file.IsOpen() ? file.Size() : -1;
    // When the name can't be resolved, the raw name after the data path is shown to the client and
    // in the log instead.
    std::string shownPath = path.empty() ? context.DataPath() + name : path;
    // The size and offset go out as Int32, so a file larger than INT32_MAX is refused just as a
    // missing one is.
    if (size < 0 || size > INT32_MAX) {
        send(net::PACKET_TYPE_FILE_BEGIN, ClientPacketBuilder().Int32(-1).String(shownPath).Payload());
        Log("File '%s' was not found, it was requested by client '%s'", shownPath.c_str(),
            c.address.c_str());
    } else {
        send(net::PACKET_TYPE_FILE_BEGIN,
             ClientPacketBuilder().Int32(static_cast<int32_t>(size)).String(shownPath).Payload());
        std::string chunk(net::kFileChunk, '\0');
        for (int64_t offset = 0; offset < size;) {
            // If the client can't take more data, the loop stops and the end packet is sent
            // anyway.
            if (!WaitForClientToRead(c)) break;
            // Each packet carries at most one chunk. For example, with a 4096-byte chunk, a
            // 10000-byte file goes out as 4096, 4096 and 1808 bytes at offsets 0, 4096 and 8192.
            size_t n = static_cast<size_t>(std::min<int64_t>(net::kFileChunk, size - offset));
            // A file that shrinks while it is read ends early: only bytes read are sent.
            if (!file.ReadAt(offset, chunk.data(), n)) break;
            ClientPacketBuilder p;
            p.Int32(static_cast<int32_t>(offset)).UInt16(static_cast<uint16_t>(n));
            p.Raw(std::string_view(chunk.data(), n));
            if (!send(net::PACKET_TYPE_FILE_DATA, p.Payload())) break;
            offset += static_cast<int64_t>(n);
        }
    }
    // The end packet is sent on every path, whether the file was refused, sent in full or cut
    // short.
    send(net::PACKET_TYPE_FILE_END, "");
}

// Sends a begin packet, then one entry for each key in the "General" section of the common filter
// file, then an end packet.
void SendCommonFilters(ClientConnection& c) {
    const std::string& path = c.context.CommonFilterPath();
    SendToClient(c, net::PACKET_TYPE_COMMONFILTER_BEGIN, "");
    for (const std::string& key : platform::ini::KeyNames(path, "General")) {
        std::string value = platform::ini::ReadString(path, "General", key, "");
        SendToClient(c, net::PACKET_TYPE_COMMONFILTER, net::EncodeCommonFilterEntry(key, value));
    }
    SendToClient(c, net::PACKET_TYPE_COMMONFILTER_END, "");
}

// A null value deletes the key, and any other value writes it.
void SetCommonFilter(ClientConnection& c, const std::string& key, const std::string* value) {
    ClientLinkContext& context = c.context;
    // The INI reader skips blanks and takes a line starting with '[', ';' or '#' for a
    // section or a comment: such a name would be written and then vanish.
    if (!platform::ini::IsStorableKeyName(key) || (value != nullptr && !platform::ini::IsStorableValue(*value))) {
        Log("Common filter '%s' from client %s was refused, its name or value can not be stored",
            key.c_str(), c.address.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_commonFilterLock);
        const std::string& path = context.CommonFilterPath();
        if (value != nullptr) {
            platform::ini::WriteString(path, "General", key, *value);
        } else {
            platform::ini::DeleteKey(path, "General", key);
        }
    }
    // After the write, every connected client gets the whole list again, including the one that
    // made the change.
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    for (auto& connection : context.Clients().connections) SendCommonFilters(*connection);
}

void SendComment(ClientConnection& c, uint32_t handle, const std::string& tag) {
    int32_t record = 0;
    AlarmSource* source = SourceForHandle(c.context.AlarmSources(), handle, &record);
    ClientPacketBuilder p;
    p.Int32(static_cast<int32_t>(handle)).String(tag);
    // An unknown handle is answered with an empty path and empty text.
    if (source == nullptr) {
        p.String("").Bytes32("");
        SendToClient(c, net::PACKET_TYPE_COMMENT, p.Payload());
        return;
    }
    std::string path = CommentFilePath(*source, tag);
    p.String(path);
    std::string text;
    platform::fs::ReadWholeFile(path, text);
    // The room left is the limit minus what has been built so far minus 4 for the Bytes32 length
    // prefix. For example, a limit of 1000 with a 60-byte header leaves 936 bytes of text.
    size_t room = net::kMaxCommentPayload - p.Payload().size() - 4;
    if (text.size() > room) {
        text.resize(room);
        Log("File '%s' was to big it has been truncated, it was requested by client '%s'",
            path.c_str(), c.address.c_str());
    }
    p.Bytes32(text);
    SendToClient(c, net::PACKET_TYPE_COMMENT, p.Payload());
}

// The path is worked out under the lock and the file is written outside it. The object is then
// looked up again under the lock, and the saved comment is reported only if it still exists.
void SaveComment(ClientConnection& c, uint32_t handle, const std::string& tag,
                 const std::string& text) {
    // The file is the one the server itself names for this handle's source and tag; a
    // path in the packet is never trusted.
    std::string path;
    {
        std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
        int32_t record = 0;
        if (AlarmSource* source = SourceForHandle(c.context.AlarmSources(), handle, &record)) {
            path = CommentFilePath(*source, tag);
        }
    }
    if (path.empty() || !platform::fs::ReplaceFileAtomically(path, text)) {
        // When the handle is unknown, the path is empty and so is the name in this message.
        Log("File '%s' could not be created and written", path.c_str());
        return;
    }
    Log("File '%s' was created and written", path.c_str());
    AlarmSource* source = nullptr;
    std::lock_guard<FairRecursiveMutex> guard(c.context.AlarmDataLock());
    if (AlarmObject* o = ObjectOfHandle(c.context, handle, &source)) c.context.CommentSaved(*source, *o, path);
}

// An unknown handle is ignored without a log entry. Otherwise the small comment is replaced, the
// object is sent to the clients, and then it is marked changed.
void SetSmallComment(ClientConnection& c, uint32_t handle, const std::string& text) {
    AlarmSource* source = nullptr;
    AlarmObject* o = ObjectOfHandle(c.context, handle, &source);
    if (o == nullptr) return;
    SetText(o->SmallComment, text);
    Log("Alarm Small comment to '%s' from client %s updated '%s'", o->Tag, c.address.c_str(),
        text.c_str());
    SendObjectToClients(c.context, *source, *o, false);
    o->MarkChanged();
}

}  // namespace heraldon
