// Files, comments, common filters, small comments and subscriptions, as clients use them
// through real sockets against a server running in this process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "tests/support/fake_peer.h"
#include "tests/support/server_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace heraldon::net;
using testing_support::FakePeer;
using testing_support::Fields;
using testing_support::InProcessServer;
using testing_support::Packet;
using testing_support::ReadFile;
using testing_support::SplitFields;
using testing_support::WriteFile;
using Builder = ClientPacketBuilder;

// Sent as the handle in the statistics request that Sync uses to mark its place. Sync relies on
// the answer ending with a statistics-end packet and, as several tests expect an empty result, on
// nothing else coming back for it.
constexpr int32_t kNoSuchSourceHandle = 0x7F000000;

// Searching resumes one past each match, so overlapping matches count: "aa" in "aaaa" gives 3. An
// empty what matches at every position including the end, so it gives text.size() + 1.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Lets ClientPayloadReader read a packet payload in place; the pointer is valid only while s lives
// unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Connects to the client port, waits for the server's info packet, then identifies with the list
// view kind. Checks use EXPECT, so a failed connection still returns a peer and the test goes on
// to fail later. No answer to the identify packet is awaited; the next Sync on this peer covers
// it, since packets are handled in order.
std::unique_ptr<FakePeer> Client(InProcessServer& server) {
    auto peer = std::make_unique<FakePeer>(server.ClientPort());
    EXPECT_TRUE(peer->Connected());
    Packet p;
    EXPECT_TRUE(peer->ReceiveType(PACKET_TYPE_SERVER_INFO, p));
    EXPECT_TRUE(peer->Send(PACKET_TYPE_IDENTIFY, Builder().Int32(kClientListView).String("anna").Payload()));
    return peer;
}

// Everything the server sent before it answered a request that changes nothing. A
// connection handles its packets in order, so every earlier packet has been handled.
std::vector<Packet> Sync(FakePeer& peer) {
    // Every packet that arrives before the end marker is kept, whatever its type, so callers can
    // check exactly what a step produced.
    std::vector<Packet> before;
    EXPECT_TRUE(peer.Send(PACKET_TYPE_GET_STATISTICS,
                          Builder().Int32(0).Int32(kNoSuchSourceHandle).String("").String("").Payload()));
    Packet p;
    while (peer.Receive(p)) {
        if (p.type == PACKET_TYPE_STATISTICS_END) return before;
        before.push_back(p);
    }
    // Reached when Receive gives up before the end marker; what was collected so far is still
    // returned.
    ADD_FAILURE() << "no answer from the server";
    return before;
}

// Connects to the source port, identifies with three fields ending in the source name, and waits
// for the welcome packet before returning, so the source is registered when the caller continues.
std::unique_ptr<FakePeer> Source(InProcessServer& server, const std::string& name) {
    auto peer = std::make_unique<FakePeer>(server.SourcePort());
    EXPECT_TRUE(peer->Connected());
    EXPECT_TRUE(peer->Send(SOURCE_PACKET_TYPE_IDENTIFY, Fields({"12290", "12291", name})));
    Packet welcome;
    EXPECT_TRUE(peer->ReceiveType(SOURCE_PACKET_TYPE_WELCOME, welcome));
    return peer;
}

// Polls until the object with this tag in source 1's in-use list has the given state. The lock is
// taken only for each check, so the server's threads can apply the event between checks. A tag not
// yet known simply counts as not there yet.
bool HasState(InProcessServer& server, const std::string& tag, int32_t state) {
    return InProcessServer::Eventually([&] {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
        auto* o = server.Source(1).inUse.FindByTag(tag);
        return o != nullptr && o->State == state;
    });
}

// Objects on Plant in the given state, reported by its source.
void Report(InProcessServer& server, FakePeer& plant, const std::vector<std::string>& tags,
            const std::string& state = "0") {
    // Each event is the type ("0" for state "0", otherwise "1"), SCADAHandle "0", the tag and the
    // forced state, as listed in the Step comment further down. All events are sent before any
    // wait, so the waits overlap.
    for (const std::string& tag : tags) {
        EXPECT_TRUE(plant.Send(SOURCE_PACKET_TYPE_EVENT, Fields({state == "0" ? "0" : "1", "0", tag, state})));
    }
    // std::stoi throws on a state that is not a number, so state must be numeric text.
    for (const std::string& tag : tags) EXPECT_TRUE(HasState(server, tag, std::stoi(state)));
}

// HasState and HandleOf look only at source 1, so these helpers give sensible results where the
// new Plant is that source.
std::unique_ptr<FakePeer> PlantWith(InProcessServer& server, const std::vector<std::string>& tags,
                                    const std::string& state = "0") {
    auto plant = Source(server, "Plant");
    Report(server, *plant, tags, state);
    return plant;
}

// The handle a client uses for an object is the source's handleBase ORed with the object's
// FileRecord. If the tag is not found, the failure is recorded and -1 is returned, which is a
// handle no object has.
int32_t HandleOf(InProcessServer& server, const std::string& tag) {
    std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
    auto* o = server.Source(1).inUse.FindByTag(tag);
    EXPECT_NE(o, nullptr) << tag;
    return o == nullptr ? -1 : static_cast<int32_t>(server.Source(1).handleBase | o->FileRecord);
}

// Starting a server costs far more than most tests. The tests of a suite that need nothing
// of a fresh server but its configuration share one; each works with its own clients.
template <const char* kGeneral>
class SharedServer : public testing::Test {
protected:
    // Runs once before the suite's first test; the server is built from kGeneral as its general
    // settings.
    static void SetUpTestSuite() { server_ = std::make_unique<InProcessServer>(kGeneral); }
    static void TearDownTestSuite() { server_.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite, which covers every test of the
    // suite.
    static InProcessServer& Shared() { return *server_; }

private:
    // There is one variable per kGeneral. Suites with the same kGeneral share it, but gtest runs
    // each suite's SetUpTestSuite and TearDownTestSuite around that suite alone, so each suite
    // gets a fresh server in turn.
    static inline std::unique_ptr<InProcessServer> server_;
};

// Has static storage, as a const char* template argument needs. ClientFiles, ClientComments and
// ClientCommonFilters all use it, so they share one SharedServer instantiation.
constexpr char kDefaults[] = "";
class ClientFiles : public SharedServer<kDefaults> {};
class ClientComments : public SharedServer<kDefaults> {};
class ClientCommonFilters : public SharedServer<kDefaults> {
protected:
    // Each test starts without common filters.
    void SetUp() override { fs::remove(Shared().Server().CommonFilterPath()); }
};

// === Files =============================================================================

struct Fetched {
    // Stays -2 if the begin packet cannot be read, which keeps it apart from the -1 the server
    // sends when no file is served.
    int32_t size = -2;
    std::string path;
    // Offset and length of each data packet, in the order received.
    std::vector<std::pair<int32_t, uint16_t>> chunks;
    // The data of every chunk joined in arrival order; it equals the file only if the chunks come
    // in order without gaps.
    std::string bytes;
};

// Sends one file request and reads the whole answer: a begin packet with size and path, data
// packets, then an end packet. The first packet must be the begin packet; any other type between
// begin and end counts as a failure.
Fetched Fetch(FakePeer& peer, const std::string& name) {
    EXPECT_TRUE(peer.Send(PACKET_TYPE_GET_FILE, Builder().String(name).Payload()));
    Fetched f;
    Packet p;
    EXPECT_TRUE(peer.Receive(p));
    EXPECT_EQ(p.type, PACKET_TYPE_FILE_BEGIN);
    ClientPayloadReader begin(Bytes(p.payload), p.payload.size());
    begin.Int32(f.size);
    begin.String(f.path);
    EXPECT_TRUE(begin.Ok());
    while (peer.Receive(p)) {
        if (p.type == PACKET_TYPE_FILE_END) return f;
        EXPECT_EQ(p.type, PACKET_TYPE_FILE_DATA);
        ClientPayloadReader r(Bytes(p.payload), p.payload.size());
        int32_t offset = -1;
        uint16_t length = 0;
        r.Int32(offset);
        r.UInt16(length);
        EXPECT_TRUE(r.Ok());
        // The length field must equal the bytes that follow it, so a chunk can be neither padded
        // nor short.
        EXPECT_EQ(r.Remaining(), length);
        f.chunks.emplace_back(offset, length);
        // Skips the Int32 offset and UInt16 length in front of the data; the check above makes the
        // rest exactly length bytes.
        f.bytes += p.payload.substr(6);
    }
    // Receive failed before the end packet; the partial result goes back so the caller's checks
    // also report.
    ADD_FAILURE() << "no end of " << name;
    return f;
}

// The i * 7 term alone repeats every 256 bytes. Adding i / 251 shifts each later run, so a chunk
// sent from the wrong offset shows as wrong bytes. For example, byte 251 is (1757 + 1) % 256 = 222
// rather than 221.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return s;
}

TEST_F(ClientFiles, ChunksCoverTheFileExactlyOnceInOrder) {
    InProcessServer& server = Shared();
    ASSERT_TRUE(server.Started());
    auto peer = Client(server);
    using Chunks = std::vector<std::pair<int32_t, uint16_t>>;
    struct Case {
        size_t size;
        Chunks expected;
    };
    // No chunk holds more than 32767 bytes. So 40000 bytes are 32767 + 7233, 32768 leave a 1-byte
    // tail, 65534 are two full chunks, and an empty file gets begin and end with no data at all.
    const Case cases[] = {
        {40000, {{0, 32767}, {32767, 7233}}},
        {32767, {{0, 32767}}},
        {32768, {{0, 32767}, {32767, 1}}},
        {65534, {{0, 32767}, {32767, 32767}}},
        {1, {{0, 1}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Each size has its own file name, so no case can be served a file left by an earlier one
        // on the shared server.
        const std::string name = "file" + std::to_string(c.size) + ".bin";
        const std::string contents = Pattern(c.size);
        WriteFile(server.Data(name), contents);
        Fetched f = Fetch(*peer, name);
        EXPECT_EQ(f.size, static_cast<int32_t>(c.size));
        // The path reported back is the canonical absolute path of the file that was read.
        EXPECT_EQ(f.path, fs::canonical(server.Data(name)).string());
        EXPECT_EQ(f.chunks, c.expected);
        // Compared with EXPECT_TRUE, so a mismatch does not print the binary contents.
        EXPECT_TRUE(f.bytes == contents);
    }
}

TEST_F(ClientFiles, NamesThatLeaveTheDataFolderOrNameNoFileAreNotFound) {
    InProcessServer& server = Shared();
    auto peer = Client(server);
    // The folder two levels above the data folder, with a trailing slash; the ini file checked
    // next lives there, outside the data folder.
    const std::string program = fs::path(server.Data()).parent_path().parent_path().string() + "/";
    ASSERT_TRUE(fs::exists(program + "Heraldon.ini"));
    // Links inside the data folder that lead out of it, one to a file and one to a folder, so
    // following links must not leave the data folder.
    fs::create_symlink(program + "Heraldon.ini", server.Data("outside.ini"));
    fs::create_directory_symlink(program, server.Data("outside"));
    // A file outside the data folder that the names below try to reach by climbing with either
    // separator.
    WriteFile(program + "secret.txt", "secret");

    // Besides a name that does not exist, every name here either climbs out with / or \, is
    // absolute, goes through a link leading out, or names a folder rather than a file.
    const std::string names[] = {
        "missing.ini",
        "../Heraldon.ini",
        "..\\Heraldon.ini",
        "/etc/passwd",
        "\\etc\\passwd",
        "LogFiles/../../Heraldon.ini",
        "LogFiles\\..\\..\\secret.txt",
        "outside.ini",
        "outside/secret.txt",
        "LogFiles",
        ".",
        "..",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Fetched f = Fetch(*peer, name);
        // Not found is a size of -1 with no data packets.
        EXPECT_EQ(f.size, -1);
        EXPECT_TRUE(f.chunks.empty());
        // The logged name is the data path with the name appended as sent, not the resolved path.
        // Exactly one line per name also shows that no request is logged twice.
        EXPECT_EQ(Count(server.LogText(), "File '" + server.Server().DataPath() + name +
                                              "' was not found, it was requested by client '127.0.0.1:"),
                  1u);
    }
    // An empty name names nothing; there is nothing to log either.
    const std::string log = server.LogText();
    // An empty name gets a size of -1 and an empty path, and the log stays the same.
    Fetched empty = Fetch(*peer, "");
    EXPECT_EQ(empty.size, -1);
    EXPECT_EQ(empty.path, "");
    EXPECT_TRUE(empty.chunks.empty());
    EXPECT_EQ(server.LogText(), log);
}

TEST_F(ClientFiles, FilesInSubfoldersAndLinksThatStayInsideAreServed) {
    InProcessServer& server = Shared();
    auto peer = Client(server);
    std::string today;
    // Takes whatever file the server keeps in LogFiles; with several, it is whichever the
    // iteration visits last.
    for (const auto& entry : fs::directory_iterator(server.Data("LogFiles"))) today = entry.path().filename();
    ASSERT_FALSE(today.empty());
    WriteFile(server.Data("real.ini"), "[General]\nA=1\n");
    // A link that stays inside the data folder, which should be served like its target.
    fs::create_symlink(server.Data("real.ini"), server.Data("alias.ini"));

    // Both separators must reach the same file in the subfolder.
    for (const std::string& name : {"LogFiles/" + today, "LogFiles\\" + today}) {
        SCOPED_TRACE(name);
        Fetched f = Fetch(*peer, name);
        ASSERT_GT(f.size, 0);
        EXPECT_EQ(f.bytes.size(), static_cast<size_t>(f.size));
        // The log grows while we read; what was sent is its beginning.
        EXPECT_EQ(ReadFile(server.Data("LogFiles/" + today)).substr(0, f.bytes.size()), f.bytes);
    }
    Fetched alias = Fetch(*peer, "alias.ini");
    EXPECT_EQ(alias.bytes, "[General]\nA=1\n");
}

// === Comments ==========================================================================

struct Comment {
    // Echoed back from the request.
    int32_t handle = 0;
    std::string tag, path, text;
    // Size of the whole reply payload, used to check the cut to one packet.
    size_t payloadSize = 0;
};

// The reply echoes handle and tag and adds the path to save to and the text. The text is read as
// Bytes32, a 32-bit length followed by raw bytes, so it can hold NULs and line ends. Nothing may
// follow it.
Comment AskComment(FakePeer& peer, int32_t handle, const std::string& tag) {
    EXPECT_TRUE(peer.Send(PACKET_TYPE_GET_COMMENT, Builder().Int32(handle).String(tag).Payload()));
    Packet p;
    Comment c;
    EXPECT_TRUE(peer.ReceiveType(PACKET_TYPE_COMMENT, p));
    ClientPayloadReader r(Bytes(p.payload), p.payload.size());
    r.Int32(c.handle);
    r.String(c.tag);
    r.String(c.path);
    r.Bytes32(c.text);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Remaining(), 0u);
    c.payloadSize = p.payload.size();
    return c;
}

TEST_F(ClientComments, TheCommentFileIsNamedAfterTheSanitisedTagInTheSourcesFolder) {
    InProcessServer& server = Shared();
    auto peer = Client(server);
    // The comment folder of source 1; the handles 1 << 24 and (1 << 24) | 5 below address that
    // source, while 5 << 24 addresses a source that does not exist.
    const std::string folder = server.Source(1).CommentFolder();
    struct Case {
        std::string tag;
        std::string file;
    };
    // In these cases '.', '/', '#', control bytes, tab, bytes above 0x7F and the listed
    // punctuation each become one '_', while letters, digits, space, '-' and parentheses stay. The
    // tag is split into two literals after "\xC4" so the hex escape does not take in the e and d
    // of "end".
    const Case cases[] = {
        {"A.B/C#1 x", "A_B_C_1 x.txt"},
        {"../../etc/passwd", "______etc_passwd.txt"},
        {"{[]}\\|'/.#%*$:+?@^~", std::string(19, '_') + ".txt"},
        {"\x01Tab\t\xC4" "end", "_Tab__end.txt"},
        {"P1.PUMP-3 (A)", "P1_PUMP-3 (A).txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        WriteFile(folder + c.file, "text of " + c.file);
        // The reply carries the tag exactly as sent, not the cleaned-up name.
        Comment got = AskComment(*peer, 1 << 24, c.tag);
        EXPECT_EQ(got.handle, 1 << 24);
        EXPECT_EQ(got.tag, c.tag);
        EXPECT_EQ(got.path, folder + c.file);
        EXPECT_EQ(got.text, "text of " + c.file);
    }

    // No file yet: the path to save to and an empty text.
    Comment none = AskComment(*peer, (1 << 24) | 5, "NEW");
    EXPECT_EQ(none.path, folder + "NEW.txt");
    EXPECT_EQ(none.text, "");
    // A source that does not exist: nowhere to save.
    Comment nowhere = AskComment(*peer, 5 << 24, "NEW");
    EXPECT_EQ(nowhere.handle, 5 << 24);
    EXPECT_EQ(nowhere.path, "");
    EXPECT_EQ(nowhere.text, "");

    // A comment too long for one packet is cut to fill it exactly.
    const std::string huge = Pattern(200000);
    WriteFile(folder + "HUGE.txt", huge);
    Comment cut = AskComment(*peer, 1 << 24, "HUGE");
    // The limit applies to the whole payload, handle, tag, path and length field included, and the
    // text is cut so the payload reaches it exactly.
    EXPECT_EQ(cut.payloadSize, 0x1FFF0u);
    // The cut text is a prefix of the file.
    EXPECT_TRUE(huge.compare(0, cut.text.size(), cut.text) == 0);
    // Matches the server's message word for word, so it must change only together with that
    // message.
    EXPECT_EQ(Count(server.LogText(), "File '" + folder +
                                          "HUGE.txt' was to big it has been truncated, it was requested by client '127.0.0.1:"),
              1u);
}

// Records what the server hands to the redundant partner, for the life of one test.
class CommentHookProbe {
public:
    // Installs an observer that records each comment save handed on for the partner as
    // source|tag|path. It is installed under the alarm data lock, the lock the server holds when
    // it calls the observer. The lambda points at this object, so the probe must stay where it was
    // built until it is destroyed.
    explicit CommentHookProbe(InProcessServer& server) : links_(server.Server().Links()) {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(links_.AlarmDataLock());
        links_.commentSavedObserver = [this](heraldon::AlarmSource& source, heraldon::AlarmObject& object,
                                             const std::string& path) {
            calls.push_back(source.name + "|" + object.Tag + "|" + path);
        };
    }
    // Clears the observer under the same lock, so no later save calls into a destroyed probe.
    ~CommentHookProbe() {
        std::lock_guard<heraldon::FairRecursiveMutex> guard(links_.AlarmDataLock());
        links_.commentSavedObserver = nullptr;
    }
    std::vector<std::string> calls;  // read after Sync(): written on the connection's thread

private:
    // The ServerLinks must outlive the probe.
    heraldon::ServerLinks& links_;
};

TEST_F(ClientComments, ASavedCommentGoesOnlyToTheFileTheServerNamesAndIsReadBack) {
    InProcessServer& server = Shared();
    // Plant reports P101 active, so the object is in use and has a handle.
    auto plant = PlantWith(server, {"P101"}, "1");
    const int32_t handle = HandleOf(server, "P101");
    auto peer = Client(server);
    CommentHookProbe probe(server);
    // The only place a save for P101 may land: the source's comment folder plus the tag and .txt.
    const std::string computed = server.Source(1).CommentFolder() + "P101.txt";

    // The process id keeps the name unique to this run, so an old file cannot make the check below
    // fail.
    const std::string outsideFile = "/tmp/klaxora-forged-" + std::to_string(::getpid()) + ".txt";
    // Each save names a different path of its own: a file outside the data tree, one above the
    // data folder, a path relative to the working directory, and the source's own object file.
    // Each must be ignored in favour of the computed path.
    const std::string forgedPaths[] = {outsideFile, server.Data("../forged.txt"), "../../forged-x",
                                       server.Data("Plant/AlarmObjects.dat")};
    // The relative path depends on the working directory and may exist before the test, so only a
    // change in whether it exists counts.
    const bool relativeExisted = fs::exists("../../forged-x");
    // The explicit length 25 keeps the embedded NUL; "first line", CR LF, "second", NUL, "line",
    // CR LF are 10 + 2 + 6 + 1 + 4 + 2 bytes. Each round appends its path, so every save differs
    // and a stale file cannot pass.
    std::string text = std::string("first line\r\nsecond\0line\r\n", 25);
    for (const std::string& forged : forgedPaths) {
        SCOPED_TRACE(forged);
        text += forged;
        ASSERT_TRUE(peer->Send(PACKET_TYPE_SET_COMMENT,
                               Builder().Int32(handle).String("P101").String(forged).Bytes32(text).Payload()));
        // Ensures the save has been handled before the file is read.
        Sync(*peer);
        // The file holds the text byte for byte, CR LF and NUL included.
        EXPECT_EQ(ReadFile(computed), text);
        EXPECT_EQ(AskComment(*peer, handle, "P101").text, text);
    }
    EXPECT_FALSE(fs::exists(outsideFile));
    EXPECT_FALSE(fs::exists(server.Data("../forged.txt")));
    EXPECT_EQ(fs::exists("../../forged-x"), relativeExisted);
    // One line per save, four in all, with each save logged as created and written even when the
    // file was already there.
    EXPECT_EQ(Count(server.LogText(), "File '" + computed + "' was created and written"), 4u);
    // Every save of an in-use object is handed on once, naming the source, the tag and the
    // computed path, never the path the client sent.
    ASSERT_EQ(probe.calls.size(), 4u);
    EXPECT_EQ(probe.calls[0], "Plant|P101|" + computed);
    // The save named the object file, yet none of the comment text reached it.
    EXPECT_EQ(ReadFile(server.Data("Plant/AlarmObjects.dat")).find("first line"), std::string::npos);

    // A record that is not in use still gets its file, but nothing goes to the partner.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SET_COMMENT,
                           Builder().Int32((1 << 24) | 40).String("GONE").String("").Bytes32("x").Payload()));
    Sync(*peer);
    EXPECT_EQ(ReadFile(server.Source(1).CommentFolder() + "GONE.txt"), "x");
    EXPECT_EQ(probe.calls.size(), 4u);

    // A source that does not exist has no folder to write into.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SET_COMMENT,
                           Builder().Int32(5 << 24).String("P101").String(outsideFile).Bytes32("x").Payload()));
    Sync(*peer);
    EXPECT_EQ(Count(server.LogText(), "' could not be created and written"), 1u);
    EXPECT_FALSE(fs::exists(outsideFile));
    EXPECT_EQ(probe.calls.size(), 4u);
}

// === Common filters ====================================================================

using FilterList = std::vector<std::pair<std::string, std::string>>;

// The common filter list among what a client was sent; false unless it came exactly once,
// whole and alone.
bool OneFilterList(const std::vector<Packet>& got, FilterList& list) {
    // Needs at least a begin and an end packet; a begin directly followed by the end is a valid
    // empty list.
    list.clear();
    if (got.size() < 2 || got.front().type != PACKET_TYPE_COMMONFILTER_BEGIN ||
        got.back().type != PACKET_TYPE_COMMONFILTER_END) {
        return false;
    }
    // Every packet between them must be a filter holding exactly a key and a value. Anything else,
    // such as a stray status or a second list, makes the whole result false.
    for (size_t i = 1; i + 1 < got.size(); ++i) {
        if (got[i].type != PACKET_TYPE_COMMONFILTER) return false;
        ClientPayloadReader r(Bytes(got[i].payload), got[i].payload.size());
        std::string key, value;
        r.String(key);
        r.String(value);
        if (!r.Ok() || r.Remaining() != 0) return false;
        list.emplace_back(key, value);
    }
    return true;
}

TEST_F(ClientCommonFilters, EverySaveOrDeleteSendsTheWholeListToEveryClient) {
    InProcessServer& server = Shared();
    std::vector<std::unique_ptr<FakePeer>> clients;
    // Three clients, so each step checks both the sender and clients that sent nothing.
    for (int i = 0; i < 3; ++i) clients.push_back(Client(server));

    struct Step {
        int sender;
        uint32_t type;
        std::string key, value;
        FilterList expected;
    };
    // Keys match without regard to case: "pumps" replaces the value of "Pumps" but keeps its
    // stored name and place. Deleting a key that is not there still sends the unchanged list to
    // every client.
    const Step steps[] = {
        {0, PACKET_TYPE_SET_COMMONFILTER, "Pumps", "PU,P1.PU", {{"Pumps", "PU,P1.PU"}}},
        {2, PACKET_TYPE_SET_COMMONFILTER, "Night shift", "A=1;B", {{"Pumps", "PU,P1.PU"}, {"Night shift", "A=1;B"}}},
        {1, PACKET_TYPE_SET_COMMONFILTER, "pumps", "V", {{"Pumps", "V"}, {"Night shift", "A=1;B"}}},
        {1, PACKET_TYPE_DELETE_COMMONFILTER, "Pumps", "", {{"Night shift", "A=1;B"}}},
        {0, PACKET_TYPE_DELETE_COMMONFILTER, "Not there", "", {{"Night shift", "A=1;B"}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        // Deletes are sent with a value as well, here an empty one.
        ASSERT_TRUE(clients[s.sender]->Send(s.type, Builder().String(s.key).String(s.value).Payload()));
        // The sender's packet is handled before its Sync, and the list is queued for every
        // client before that answer.
        std::vector<std::vector<Packet>> got(clients.size());
        got[s.sender] = Sync(*clients[s.sender]);
        for (size_t i = 0; i < clients.size(); ++i) {
            if (static_cast<int>(i) != s.sender) got[i] = Sync(*clients[i]);
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            FilterList list;
            // Each client gets exactly one whole list per step, none twice.
            ASSERT_TRUE(OneFilterList(got[i], list)) << "client " << i;
            EXPECT_EQ(list, s.expected) << "client " << i;
        }
    }
    // Only the asking client gets the list it asks for.
    ASSERT_TRUE(clients[1]->Send(PACKET_TYPE_GET_COMMONFILTERS, ""));
    FilterList list;
    ASSERT_TRUE(OneFilterList(Sync(*clients[1]), list));
    EXPECT_EQ(list, (FilterList{{"Night shift", "A=1;B"}}));
    EXPECT_TRUE(Sync(*clients[0]).empty());
    // The saved file is ini text with a General section.
    EXPECT_NE(ReadFile(server.Server().CommonFilterPath()).find("[General]"), std::string::npos);
}

TEST_F(ClientCommonFilters, EachClientSeesEveryListWhole) {
    InProcessServer& server = Shared();
    auto a = Client(server);
    auto b = Client(server);
    // Two saves sent back to back, before anything is read.
    ASSERT_TRUE(a->Send(PACKET_TYPE_SET_COMMONFILTER, Builder().String("One").String("1").Payload()));
    ASSERT_TRUE(a->Send(PACKET_TYPE_SET_COMMONFILTER, Builder().String("Two").String("2").Payload()));
    // Once a's answer arrives both saves have been handled, so both lists were queued for b before
    // b's own answer.
    Sync(*a);
    FilterList first, second;
    std::vector<Packet> got = Sync(*b);
    // A list of n filters is n + 2 packets: 3 for the first list and 4 for the second. The two
    // must come one after the other, not mixed.
    ASSERT_EQ(got.size(), 3u + 4u);
    ASSERT_TRUE(OneFilterList({got.begin(), got.begin() + 3}, first));
    ASSERT_TRUE(OneFilterList({got.begin() + 3, got.end()}, second));
    EXPECT_EQ(first, (FilterList{{"One", "1"}}));
    EXPECT_EQ(second, (FilterList{{"One", "1"}, {"Two", "2"}}));
}

// Relies on the suite's SetUp having removed the file.
TEST_F(ClientCommonFilters, AMissingFileGivesAnEmptyList) {
    InProcessServer& server = Shared();
    auto peer = Client(server);
    ASSERT_FALSE(fs::exists(server.Server().CommonFilterPath()));
    ASSERT_TRUE(peer->Send(PACKET_TYPE_GET_COMMONFILTERS, ""));
    FilterList list;
    ASSERT_TRUE(OneFilterList(Sync(*peer), list));
    EXPECT_TRUE(list.empty());
}

// The log line for each refused save or delete.
constexpr const char* kRefused = "was refused, its name or value can not be stored";

// First stores "Kept" so the file exists with known contents. Each refused pair is then sent as
// both a save and a delete. Each must log one refusal, send no list to anyone, including the
// sender, and leave the file byte for byte as it was.
void CheckRefusedFilters(InProcessServer& server,
                         const std::vector<std::pair<std::string, std::string>>& refused) {
    auto peer = Client(server);
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SET_COMMONFILTER, Builder().String("Kept").String("K").Payload()));
    Sync(*peer);
    const std::string path = server.Server().CommonFilterPath();
    const std::string file = ReadFile(path);
    ASSERT_FALSE(file.empty());
    for (const auto& [key, value] : refused) {
        for (uint32_t type : {PACKET_TYPE_SET_COMMONFILTER, PACKET_TYPE_DELETE_COMMONFILTER}) {
            // A value only matters when it is stored.
            if (type == PACKET_TYPE_DELETE_COMMONFILTER && key == "Kept") continue;
            SCOPED_TRACE(testing::Message() << std::hex << type << " '" << key << "' '" << value << "'");
            const size_t before = Count(server.LogText(), kRefused);
            ASSERT_TRUE(peer->Send(type, Builder().String(key).String(value).Payload()));
            EXPECT_TRUE(Sync(*peer).empty()) << "no list goes out";
            EXPECT_EQ(Count(server.LogText(), kRefused), before + 1);
            EXPECT_EQ(ReadFile(path), file);
        }
    }
}

TEST_F(ClientCommonFilters, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    // Refused names: empty, holding '=', CR, LF or NUL, or starting with '[' or ';'. Refused
    // values: holding LF, CR or NUL.
    CheckRefusedFilters(Shared(), {
        {"", "v"},
        {"a=b", "v"},
        {"a\rb", "v"},
        {"a\nb", "v"},
        {std::string("a\0b", 3), "v"},
        {"[General]", "v"},
        {"[x", "v"},
        {";x", "v"},
        {"Kept", "x\ny"},
        {"Kept", "x\r"},
        {"Kept", std::string("x\0y", 3)},
    });
}

TEST_F(ClientCommonFilters, NamesThatTheFileWouldReadAsCommentsOrSectionsAreRefusedToo) {
    // A name is refused where leading spaces would leave it reading as a comment or section, and
    // also where it starts with '#'.
    CheckRefusedFilters(Shared(), {{"#night", "v"}, {" ;night", "v"}, {"  [night", "v"}});
}

// === Small comments ====================================================================

TEST(ClientSmallComment, SetsTheTextAndResendsTheObjectWithoutStatus) {
    // A server of its own, so the log counts and the object's event count start with this test.
    InProcessServer server;
    auto plant = PlantWith(server, {"P101"}, "1");
    const int32_t handle = HandleOf(server, "P101");
    auto sender = Client(server);
    auto watcher = Client(server);

    struct Case {
        std::string sent;
        std::string stored;
    };
    // A text longer than the field is cut to its first 99 characters, and an empty text clears it.
    const Case cases[] = {
        {"checked by anna", "checked by anna"},
        {std::string(120, 's'), std::string(99, 's')},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_TRUE(sender->Send(PACKET_TYPE_SET_SMALLCOMMENT, Builder().Int32(handle).String(c.sent).Payload()));
        for (FakePeer* client : {sender.get(), watcher.get()}) {
            // Both the sender and the other client get the changed object and nothing else.
            std::vector<Packet> got = Sync(*client);
            ASSERT_EQ(got.size(), 1u) << "the object alone, no status";
            ASSERT_EQ(got[0].type, PACKET_TYPE_ALARM);
            // Read in payload order: handle, version, tag, name, description, then the small
            // comment; later fields are not checked.
            ClientPayloadReader r(Bytes(got[0].payload), got[0].payload.size());
            int32_t h = 0, version = 0;
            std::string tag, name, description, small;
            r.Int32(h);
            r.Int32(version);
            r.String(tag);
            r.String(name);
            r.String(description);
            r.String(small);
            EXPECT_TRUE(r.Ok());
            EXPECT_EQ(h, handle);
            EXPECT_EQ(small, c.stored);
        }
        std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
        auto* o = server.Source(1).inUse.FindByTag("P101");
        // Only the text changes: the state stays active unacked and StatTotal stays at the one
        // event Plant reported.
        EXPECT_EQ(heraldon::TextOf(o->SmallComment), c.stored);
        EXPECT_EQ(o->State, heraldon::kStateActiveUnacked);
        EXPECT_EQ(o->StatTotal, 1) << "no event";
    }
    // One log line per set, three in all; only the first text is checked in the update line.
    EXPECT_EQ(Count(server.LogText(), "Alarm Small comment to 'P101' from client 127.0.0.1:"), 3u);
    EXPECT_NE(server.LogText().find(" updated 'checked by anna'"), std::string::npos);

    // No object behind the handle: nothing happens.
    const std::string log = server.LogText();
    // Record 50 of source 1 is not in use and source 5 does not exist; neither may send anything
    // or write to the log.
    for (int32_t unknown : {(1 << 24) | 50, 5 << 24}) {
        ASSERT_TRUE(sender->Send(PACKET_TYPE_SET_SMALLCOMMENT, Builder().Int32(unknown).String("x").Payload()));
    }
    EXPECT_TRUE(Sync(*sender).empty());
    EXPECT_TRUE(Sync(*watcher).empty());
    EXPECT_EQ(server.LogText(), log);
}

// === Subscriptions =====================================================================

constexpr char kFastRecalculation[] = "ObjectStatusUpdateInterval=100\n";

// A subscribe payload: id, source name, tag prefix, then the pattern.
std::string SubscribeRequest(int32_t id, const std::string& source, const std::string& prefix,
                             const std::string& pattern) {
    return Builder().Int32(id).String(source).String(prefix).String(pattern).Payload();
}

struct SubscriptionStatus {
    // The counts for one subscription: members that are missing or disabled, active, and
    // acknowledged.
    int32_t id, missing, active, acked;
    bool operator==(const SubscriptionStatus&) const = default;
};

// Lets gtest print statuses in failure messages.
std::ostream& operator<<(std::ostream& out, const SubscriptionStatus& s) {
    return out << "(" << s.id << ", " << s.missing << ", " << s.active << ", " << s.acked << ")";
}

// Syncs and keeps only status packets in arrival order; each must hold exactly four Int32 values.
std::vector<SubscriptionStatus> Statuses(FakePeer& peer) {
    std::vector<SubscriptionStatus> got;
    for (const Packet& p : Sync(peer)) {
        if (p.type != PACKET_TYPE_SUBSCRIPTION_STATUS) continue;
        ClientPayloadReader r(Bytes(p.payload), p.payload.size());
        SubscriptionStatus s{};
        r.Int32(s.id);
        r.Int32(s.missing);
        r.Int32(s.active);
        r.Int32(s.acked);
        EXPECT_TRUE(r.Ok());
        EXPECT_EQ(r.Remaining(), 0u);
        got.push_back(s);
    }
    return got;
}

// One server and one connected Plant for all subscription tests; each test has its own
// tags and its own client.
class ClientSubscriptions : public SharedServer<kFastRecalculation> {
protected:
    // Plant connects once, after the server starts. On teardown it closes before the server goes.
    static void SetUpTestSuite() {
        SharedServer::SetUpTestSuite();
        plant_ = Source(Shared(), "Plant");
    }
    static void TearDownTestSuite() {
        plant_.reset();
        SharedServer::TearDownTestSuite();
    }
    static FakePeer& Plant() { return *plant_; }

    // The subscriptions of the newest connection, the test's own client.
    static std::list<heraldon::Subscription>& NewestSubscriptions() {
        // Correct only while the test's own client was the last to connect; callers hold the alarm
        // data lock while using the list.
        return Shared().Server().ClientConnections().back()->subscriptions;
    }

private:
    static inline std::unique_ptr<FakePeer> plant_;
};

TEST_F(ClientSubscriptions, AGroupIsTheTagsAfterThePrefixThatThePatternSelects) {
    InProcessServer& server = Shared();
    // All six tags are inactive. Each test in this suite uses its own tag prefix, so no other
    // test's tags start with "PUMP".
    Report(server, Plant(), {"PUMP1", "PUMP2", "PUMP3", "PUMP9", "PUMP90", "VALVE1"});
    auto peer = Client(server);
    using Tags = std::vector<std::string>;
    struct Case {
        std::string source, prefix, pattern;
        Tags members;
    };
    // The pattern is '|'-separated tokens matched against the text after the prefix, which is
    // compared without regard to case like the source name. A token selects tags whose rest starts
    // with it, "*" selects all, and "-x" removes those starting with x. Tokens apply in order, so
    // "-9|*" keeps everything. The stored tags are reported in their own case.
    const std::vector<Case> cases = {
        {"Plant", "PUMP", "*|-9", {"PUMP1", "PUMP2", "PUMP3"}},
        {"Plant", "PUMP", "1|2", {"PUMP1", "PUMP2"}},
        {"Plant", "PUMP", "*", {"PUMP1", "PUMP2", "PUMP3", "PUMP9", "PUMP90"}},
        {"plant", "pump", "9", {"PUMP9", "PUMP90"}},
        {"Plant", "PUMP", "9|-90", {"PUMP9"}},
        {"Plant", "PUMP", "-9|*", {"PUMP1", "PUMP2", "PUMP3", "PUMP9", "PUMP90"}},
        {"Plant", "PUMP", "1||2", {"PUMP1"}},  // an empty token ends the list
        {"Plant", "PUMP1", "", {"PUMP1"}},     // no pattern: the tag that equals the prefix
        {"Plant", "PUMP", "", {}},
        {"Plant", "VALVE", "*", {"VALVE1"}},
        {"Plant", "TANK", "*", {}},
    };
    // Each case's index is its id, which the check below uses to find the case again.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE,
                               SubscribeRequest(static_cast<int32_t>(i), c.source, c.prefix, c.pattern)));
    }
    Sync(*peer);
    // The first recalculation fixes each group; since every member is inactive and the source
    // exists, no status is sent.
    server.Advance(100);
    EXPECT_TRUE(Statuses(*peer).empty()) << "nothing in any group is active, disabled or missing";

    // Held while reading the subscriptions, whose object pointers the server also uses.
    std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
    const auto& subscriptions = NewestSubscriptions();
    ASSERT_EQ(subscriptions.size(), cases.size());
    for (const heraldon::Subscription& s : subscriptions) {
        const Case& c = cases.at(s.id);
        SCOPED_TRACE(c.prefix + " " + c.pattern);
        Tags members;
        for (const heraldon::AlarmObject* o : s.objects) members.emplace_back(o->TagText());
        EXPECT_EQ(members, c.members);
    }
}

TEST_F(ClientSubscriptions, TheStatusFollowsTheMembersAndIsSentOnlyWhenItChanges) {
    InProcessServer& server = Shared();
    FakePeer* plant = &Plant();
    Report(server, *plant, {"S_PUMP1", "S_PUMP2"});
    auto peer = Client(server);
    // Only the low 16 bits of the id count.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(0x10007, "Plant", "S_PUMP1", "")));
    Sync(*peer);
    server.Advance(100);
    EXPECT_TRUE(Statuses(*peer).empty());

    struct Step {
        const char* what;
        std::vector<std::string> event;  // type, SCADAHandle, tag, forced state, then fields 5 on
        int32_t state;
        std::vector<SubscriptionStatus> expected;
    };
    // Each event names its object after the step, so the test sees when it has arrived
    // even where the state stays the same.
    int serial = 0;
    // Builds 17 fields: type, SCADAHandle "0", tag, forced state, a name unique to this step, then
    // the sum state as field 12 and the acked time as field 17, with the others empty.
    auto event = [&serial](const char* type, const char* tag, const char* forced, const char* sumState = "",
                           const char* ackedTime = "") {
        return std::vector<std::string>{type, "0", tag, forced, "step " + std::to_string(++serial), "", "", "",
                                        "", "", "", sumState, "", "", "", "", ackedTime};
    };
    // A status goes out only when the counts change. A disabled member counts as missing. With a
    // sum state of on, in any case, it also counts as active or, with an acked time other than
    // "0", as acknowledged. S_PUMP2 is outside the group. The inactive unacked state counts
    // nothing, yet is sent because the counts changed.
    const Step steps[] = {
        {"active", event("1", "S_PUMP1", ""), 1, {{7, 0, 1, 0}}},
        {"active again: nothing new", event("1", "S_PUMP1", ""), 1, {}},
        {"another tag's event", event("1", "S_PUMP2", ""), 1, {}},
        {"acknowledged", event("1", "S_PUMP1", "2"), 2, {{7, 0, 0, 1}}},
        {"disabled", event("1", "S_PUMP1", "4", "off"), 4, {{7, 1, 0, 0}}},
        {"disabled but summed, not acked", event("1", "S_PUMP1", "4", "ON", "0"), 4, {{7, 1, 1, 0}}},
        {"disabled but summed, acked", event("1", "S_PUMP1", "4", "on", "1700000000"), 4, {{7, 1, 0, 1}}},
        {"inactive, unacked: counts nothing", event("0", "S_PUMP1", "3"), 3, {{7, 0, 0, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::string payload;
        // Each field is NUL-terminated.
        for (const std::string& field : s.event) payload += field + std::string(1, '\0');
        ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, payload));
        // Waits for this step's name to arrive, which shows the event was applied even where the
        // state stays the same.
        ASSERT_TRUE(InProcessServer::Eventually([&] {
            std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
            auto* o = server.Source(1).inUse.FindByTag(s.event[2]);
            return o != nullptr && heraldon::TextOf(o->Name) == s.event[4];
        }));
        {
            std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
            // The forced state field decides the object's state, as each step expects.
            EXPECT_EQ(server.Source(1).inUse.FindByTag(s.event[2])->State, s.state);
        }
        server.Advance(100);
        EXPECT_EQ(Statuses(*peer), s.expected);
    }

    // An id outside 0..65535 names no subscription; the id itself does.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_UNSUBSCRIBE, Builder().Int32(0x10007).Payload()));
    ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, Fields({"1", "0", "S_PUMP1", ""})));
    ASSERT_TRUE(HasState(server, "S_PUMP1", 1));
    server.Advance(100);
    EXPECT_EQ(Statuses(*peer), (std::vector<SubscriptionStatus>{{7, 0, 1, 0}}));

    ASSERT_TRUE(peer->Send(PACKET_TYPE_UNSUBSCRIBE, Builder().Int32(7).Payload()));
    ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, Fields({"1", "0", "S_PUMP1", "2"})));
    ASSERT_TRUE(HasState(server, "S_PUMP1", 2));
    // Makes sure the unsubscribe of 7 has been handled before the recalculation.
    Sync(*peer);
    server.Advance(100);
    EXPECT_TRUE(Statuses(*peer).empty());
}

TEST_F(ClientSubscriptions, AMissingSourceIsReportedAtTheFirstRecalculation) {
    InProcessServer& server = Shared();
    auto peer = Client(server);
    // A source that does not exist is not refused; the subscription stays and reports it.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(3, "Nowhere", "X", "*")));
    // Without a source name or a tag prefix the request is dropped.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(4, "", "X", "*")));
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(5, "Nowhere", "", "*")));
    Sync(*peer);
    // Subscription 3 reports one missing member; subscriptions 4 and 5 report nothing because they
    // were never made.
    server.Advance(100);
    EXPECT_EQ(Statuses(*peer), (std::vector<SubscriptionStatus>{{3, 1, 0, 0}}));
    // Two more recalculations with no change send nothing.
    server.Advance(200);
    EXPECT_TRUE(Statuses(*peer).empty()) << "sent again without a change";
}

TEST_F(ClientSubscriptions, GroupsAreFixedAtTheFirstRecalculation) {
    InProcessServer& server = Shared();
    FakePeer* plant = &Plant();
    Report(server, *plant, {"G_PUMP1"});
    auto peer = Client(server);
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(1, "Plant", "G_PUMP", "*")));
    Sync(*peer);
    // Fixes the group to the G_PUMP tags known now, only G_PUMP1.
    server.Advance(100);
    // A tag the source reports later does not join.
    ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, Fields({"1", "0", "G_PUMP4", ""})));
    ASSERT_TRUE(HasState(server, "G_PUMP4", 1));
    server.Advance(100);
    EXPECT_TRUE(Statuses(*peer).empty());
    // A change in a member is still reported.
    ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, Fields({"1", "0", "G_PUMP1", ""})));
    ASSERT_TRUE(HasState(server, "G_PUMP1", 1));
    server.Advance(100);
    EXPECT_EQ(Statuses(*peer), (std::vector<SubscriptionStatus>{{1, 0, 1, 0}}));
}

TEST_F(ClientSubscriptions, ReloadingASourcesObjectsDropsEverySubscription) {
    InProcessServer& server = Shared();
    FakePeer* plant = &Plant();
    Report(server, *plant, {"R_PUMP1"});
    auto peer = Client(server);
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(1, "Plant", "R_PUMP", "*")));
    // A subscription to a source that does not exist, which is dropped along with the others.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(2, "Line2", "X", "*")));
    Sync(*peer);
    server.Advance(100);
    // Reads and discards the statuses of the first recalculation, so later checks see only new
    // ones.
    Statuses(*peer);
    {
        // What happens when a whole object file arrives from the redundant partner.
        std::lock_guard<heraldon::FairRecursiveMutex> guard(server.Server().AlarmDataLock());
        // Saving and loading source 1 under the lock replaces its objects. The check shows that
        // this also empties the subscriptions of the client's connection, including the one for
        // Line2 that does not name this source.
        server.Source(1).Save(true, 0);
        ASSERT_TRUE(server.Source(1).Load());
        EXPECT_TRUE(NewestSubscriptions().empty());
    }
    // The reloaded object changes; no subscription is left to report it, or to reach the
    // objects that were destroyed.
    ASSERT_TRUE(plant->Send(SOURCE_PACKET_TYPE_EVENT, Fields({"1", "0", "R_PUMP1", ""})));
    // The event lands on the reloaded R_PUMP1; with no subscription left, nothing is reported.
    ASSERT_TRUE(HasState(server, "R_PUMP1", 1));
    server.Advance(100);
    EXPECT_TRUE(Statuses(*peer).empty());
    // Subscribing again follows the reloaded objects.
    ASSERT_TRUE(peer->Send(PACKET_TYPE_SUBSCRIBE, SubscribeRequest(3, "Plant", "R_PUMP", "*")));
    Sync(*peer);
    server.Advance(100);
    EXPECT_EQ(Statuses(*peer), (std::vector<SubscriptionStatus>{{3, 0, 1, 0}}));
}

}  // namespace
