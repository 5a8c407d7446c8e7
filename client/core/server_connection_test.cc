/*
 * Drives one ServerConnection, through an AlarmSession, against two FakeTcpClient servers, and
 * checks what it writes, what reaches the AlarmModel and what the views are told. Each test feeds
 * framed server packets in with Deliver and reads the client's requests back with TakeWritten and
 * SplitFrames. It advances a ManualClock whose callback runs Tick on every call and CheckSession
 * once more than 499 ms have built up. A RecordingObserver turns each observer callback into a log
 * line, so the order of notifications can be compared whole. The fixture's Open and Establish
 * bring the session to a known point; tests that need a clean pair of connections build their own
 * AlarmSession by hand.
 */
#include "client/core/server_connection.h"

#include <gtest/gtest.h>

#include <random>

#include "client/core/alarm_session.h"
#include "client/core/testing/fake_tcp_client.h"
#include "client/core/testing/server_packets.h"
#include "protocol/client_protocol.h"
#include "tests/support/scoped_env.h"

namespace alarmcore {
namespace {

using namespace alarmcore::testing;
namespace P = protocol;

// Writes down what the control's views would be told, one line per call.
class RecordingObserver : public IConnectionObserver {
public:
    void OnModelCleared() override { log.push_back("cleared"); }
    void OnAlarmAdded(cAlarm& a) override { log.push_back("added " + a.m_Tag); }
    void OnAlarmChanged(cAlarm& a) override { log.push_back("changed " + a.m_Tag); }
    void OnAlarmStatus(cAlarm& a) override { log.push_back("status " + a.m_Tag); }
    void OnAlarmStateChange(int32_t handle) override { log.push_back("event " + std::to_string(handle)); }
    void OnListComplete() override { log.push_back("list complete"); }
    void OnSourcesRebuilt() override { log.push_back("sources"); }
    void OnSourceChanged(int32_t index) override { log.push_back("source " + std::to_string(index)); }
    void OnSourcesCleared() override { log.push_back("sources cleared"); }
    void OnSettingsLoaded() override { log.push_back("settings"); }
    // Status texts go to their own list, so progress and disconnect texts can be counted without
    // disturbing the event log.
    void OnStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void OnVersionRejected(const std::string& text) override { log.push_back("rejected"); }
    // Keepalive failures are counted and their message kept rather than logged, so tests can check
    // how often the message came.
    void OnKeepAliveFailure(const std::string& message) override {
        ++keepAliveFailures;
        lastMessage = message;
    }
    // Only the packet type is logged; the payload is dropped, so view packets compare by type
    // alone.
    void OnViewPacket(uint32_t type, std::string_view payload) override {
        log.push_back("view " + std::to_string(type));
    }
    void OnComment(const CommentReply& reply) override { log.push_back("comment " + reply.text); }

    // Lines in arrival order; tests compare whole vectors, so any extra, missing or reordered
    // notification fails them.
    std::vector<std::string> log;
    std::vector<std::string> statusTexts;
    int keepAliveFailures = 0;
    std::string lastMessage;
};

// Three sources with indices 0, 1 and 2; against the source filter "SYS*,PL*" set in Open, Hidden
// is left out, so list requests name only 0 and 1.
const std::vector<SourceEntry> kSources = {
    {"System", "The server", 0, true, true},
    {"Plant", "Plant one", 1, true, true},
    {"Hidden", "Filtered out", 2, true, true},
};

// Written with LF endings; the session keeps it with CRLF, and P.ONE's category text reads back as
// "Larm B" from the Category section.
const std::string kBaseFile = "[General]\nViewOnMilliseconds=-1\n[Category]\n2=Larm B\n";

// One ListView's connection against two fake servers, with the control's timer.
class ConnectionTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so c0_, c1_ and observer_ exist before session_
    // takes them; every clock advance goes through Timer.
    explicit ConnectionTest(ControlKind kind = ControlKind::ListView)
        : session_(kind, c0_, c1_, observer_), clock_([this](int ms) { Timer(ms); }) {}

    ServerConnection& Connection() { return session_.connection; }
    AlarmModel& Model() { return session_.model; }

    // Keeps a running sum of the milliseconds handed in; once it passes 499 the session check runs
    // before that same call's Tick, and the sum restarts at zero.
    void Timer(int ms) {
        halfSecond_ += ms;
        if (halfSecond_ > 499) {
            Connection().CheckSession();
            halfSecond_ = 0;
        }
        Connection().Tick(ms);
    }

    // Address, port and user; the first tick starts both connects, connection 0 opens.
    void Open() {
        // The tag filter "P," goes out as "P" in the list request, and the area filter "1-9" as it
        // stands.
        session_.filters.SetTagFilter("P,");
        session_.filters.SetAreaFilter("1-9");
        session_.filters.SetAlarmSourceFilter("SYS*,PL*");
        Connection().SetUserName("anna");
        // The spaces around each name are trimmed; srv1 goes to c0_ and srv2 to c1_.
        Connection().SetServerAddress(" srv1 , srv2 ");
        Connection().SetServerPort(49877);
        clock_.Advance(50);
        ASSERT_TRUE(c0_.Connecting());
        ASSERT_TRUE(c1_.Connecting());
        // Only connection 0 completes; connection 1 stays connecting until a test accepts or
        // refuses it.
        c0_.Accept();
    }

    // What the server sends at the start of a session, up to the list request.
    static std::string SessionStart(int32_t keepAliveMs = 0) {
        // The four file frames answer the four file requests in the order they were asked; the
        // third carries area 1, which becomes P.ONE's area text.
        return WelcomeFrame(kSources, keepAliveMs) + ServerInfoFrame(1) + FileFrames(kBaseFile) +
               FileFrames("") + FileFrames("[Area]\n1=Norr\n") + FileFrames("");
    }

    static std::string AlarmList() {
        // Both handles carry 1 in the top byte, so both alarms belong to source 1 (Plant); the
        // closing ALARMS_END frame is what raises "list complete".
        return AlarmFrame(SampleAlarm((1 << 24) | 1, "P.ONE", 1)) +
               AlarmFrame(SampleAlarm((1 << 24) | 2, "P.TWO", 3)) + Frame(P::PACKET_TYPE_ALARMS_END);
    }

    // Open, the session start and the list, then forget what was written.
    void Establish(int32_t keepAliveMs = 0) {
        // The written bytes and the log are cleared at the end, so later assertions see only what
        // the test itself causes.
        Open();
        c0_.Deliver(SessionStart(keepAliveMs) + AlarmList());
        ASSERT_TRUE(Connection().SessionEstablished());
        c0_.TakeWritten();
        observer_.log.clear();
    }

    // The source indices of the alarm list requests written on c since the last look.
    std::vector<int32_t> AskedSources(FakeTcpClient& c) {
        // Each list request is read past its tag string, area string and states, then a count
        // followed by that many source indices; for the first test's request, count 2 gives {0,
        // 1}.
        std::vector<int32_t> asked;
        for (const SentPacket& p : SplitFrames(c.TakeWritten())) {
            if (p.type != P::PACKET_TYPE_GET_ALARMS) continue;
            size_t at = 0;
            ReadString(p.payload, at);  // tag filter
            ReadString(p.payload, at);  // area filter
            ReadInt32(p.payload, at);   // states
            for (int32_t n = ReadInt32(p.payload, at); n > 0; --n) asked.push_back(ReadInt32(p.payload, at));
        }
        return asked;
    }

    // Reading consumes the connection's written bytes, so a second call sees only packets sent
    // after the first.
    std::vector<uint32_t> WrittenTypes(FakeTcpClient& c) {
        std::vector<uint32_t> types;
        for (const SentPacket& p : SplitFrames(c.TakeWritten())) types.push_back(p.type);
        return types;
    }

    FakeTcpClient c0_, c1_;
    RecordingObserver observer_;
    AlarmSession session_;
    ManualClock clock_;
    // Milliseconds since the last session check, kept across clock advances.
    int halfSecond_ = 0;
};

TEST_F(ConnectionTest, SessionStartFromIdentificationToTheList) {
    Open();
    std::vector<SentPacket> sent = SplitFrames(c0_.TakeWritten());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, P::PACKET_TYPE_IDENTIFY);
    size_t at = 0;
    // A ListView identifies with kind 5; the SmallView test expects 4.
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 5);
    EXPECT_EQ(ReadString(sent[0].payload, at), "anna");

    // Welcome and server information together are enough to trigger the four file requests.
    c0_.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1));
    ASSERT_EQ(Model().Sources().size(), 3u);
    EXPECT_FALSE(Model().Sources()[2].m_IsIncludedInAlarmSourceFilter);
    sent = SplitFrames(c0_.TakeWritten());
    ASSERT_EQ(sent.size(), 4u);
    // The requests go out in this fixed order; the second name is empty.
    const char* files[] = {"AlarmListView.ini", "", "Areas.ini", "TreeViewItems.ini"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].type, P::PACKET_TYPE_GET_FILE);
        at = 0;
        EXPECT_EQ(ReadString(sent[i].payload, at), files[i]);
    }

    c0_.Deliver(FileFrames(kBaseFile) + FileFrames("") + FileFrames("[Area]\n1=Norr\n") + FileFrames(""));
    EXPECT_TRUE(Connection().SessionEstablished());
    // Line endings of the first file come back as CRLF.
    EXPECT_EQ(session_.texts.Base(), "[General]\r\nViewOnMilliseconds=-1\r\n[Category]\r\n2=Larm B\r\n");
    sent = SplitFrames(c0_.TakeWritten());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, P::PACKET_TYPE_GET_ALARMS);
    at = 0;
    EXPECT_EQ(ReadString(sent[0].payload, at), "P");
    EXPECT_EQ(ReadString(sent[0].payload, at), "1-9");
    // After the filters: states -1, then a count of 2 and sources 0 and 1; Hidden is left out.
    EXPECT_EQ(ReadInt32(sent[0].payload, at), -1);
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 2);
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 0);
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 1);

    c0_.Deliver(AlarmList());
    ASSERT_EQ(Model().Size(), 2u);
    EXPECT_EQ(Model().At(1).m_Tag, "P.TWO");
    EXPECT_EQ(Model().At(0).m_CategoryAsText, "Larm B");
    EXPECT_EQ(Model().At(0).m_AreaAsText, "Norr");
    // Active time is shown to the millisecond.
    EXPECT_EQ(Model().At(0).m_ActiveTime, "2023-11-14 22:13:20.005");
    EXPECT_EQ(Model().ActiveCount(), 1);
    EXPECT_EQ(Model().UnackedCount(), 2);
    // Sources are rebuilt at the welcome, the model cleared and settings loaded once the files are
    // in, one "added" per alarm, and "list complete" at the end.
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"sources", "cleared", "settings", "added P.ONE",
                                                       "added P.TWO", "list complete"}));
    EXPECT_EQ(Connection().StatusText(), "");
    // With handle 0 the properties are session-wide values; with a known handle, key 5 gives that
    // alarm's tag, and an unknown handle gives an empty string.
    EXPECT_EQ(session_.GetAlarmProperty(0, 102), "-1");
    EXPECT_EQ(session_.GetAlarmProperty(0, 103), "1");
    EXPECT_EQ(session_.GetAlarmProperty((1 << 24) | 1, 5), "P.ONE");
    EXPECT_EQ(session_.GetAlarmProperty(12345, 5), "");
    EXPECT_EQ(session_.GetAlarmProperty(0, 100), "1");
    EXPECT_EQ(session_.GetAlarmProperty(0, 108), "3");
    EXPECT_EQ(session_.GetAlarmProperty(0, 110), "3.0.16");
}

// The result of a whole session, as far as the views can tell.
std::string Outcome(AlarmSession& session, const RecordingObserver& observer) {
    // Log lines, then 30 field texts per alarm joined by "|", so two runs match only if their
    // events and every field agree.
    std::string out;
    for (const std::string& line : observer.log) out += line + "\n";
    for (size_t i = 0; i < session.model.Size(); ++i) {
        cAlarm& a = session.model.At(i);
        for (int key = 0; key < 30; ++key) out += session.model.FieldText(a, key) + "|";
        out += "\n";
    }
    return out;
}

TEST_F(ConnectionTest, SplitAndBatchedArrivalsGiveTheSameResult) {
    const std::string all = SessionStart() + AlarmList() +
                            StatusFrame((1 << 24) | 1, SampleAlarm(0, "", 2).Status) +
                            Frame(P::PACKET_TYPE_KEEPALIVE);
    Open();
    c0_.Deliver(all);
    // The reference: the same bytes handed over in a single call.
    const std::string whole = Outcome(session_, observer_);

    // A piece size of 0 picks random sizes from 1 to 300, seeded with 42, so any failure repeats
    // run after run.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{0}}) {
        FakeTcpClient a, b;
        RecordingObserver observer;
        AlarmSession session(ControlKind::ListView, a, b, observer);
        // The filters are copied so the list request and source inclusion match the reference run.
        session.filters = session_.filters;
        session.connection.SetServerAddress("srv1");
        session.connection.SetServerPort(1);
        // Tick is called directly; this session has no fixture clock.
        session.connection.Tick(50);
        a.Accept();
        std::mt19937 random(42);
        for (size_t at = 0; at < all.size();) {
            size_t n = piece != 0 ? piece : 1 + random() % 300;
            // The last piece may reach past the end; string_view::substr clamps it to what is
            // left.
            a.Deliver(std::string_view(all).substr(at, n));
            at += n;
        }
        EXPECT_EQ(Outcome(session, observer), whole) << "pieces of " << piece;
    }
}

TEST_F(ConnectionTest, APacketOnConnectionOneWhileZeroIsOpenIsHandled) {
    Establish();
    c1_.Accept();
    c1_.Deliver(AlarmFrame(SampleAlarm((1 << 24) | 9, "P.NINE", 1)));
    EXPECT_NE(Model().Find((1 << 24) | 9), nullptr);
    // The identification on connection 1 goes out on connection 0, which is open.
    EXPECT_EQ(WrittenTypes(c0_), std::vector<uint32_t>{P::PACKET_TYPE_IDENTIFY});
    // Connection 1 itself has nothing written.
    EXPECT_TRUE(c1_.TakeWritten().empty());
}

TEST_F(ConnectionTest, EachConnectionHasItsOwnBuffer) {
    Establish();
    c1_.Accept();
    const std::string packet = AlarmFrame(SampleAlarm((1 << 24) | 9, "P.NINE", 1));
    // Half a packet on connection 0, then connection 0 dies; connection 1 delivers whole
    // packets, which must not be read behind the half one.
    c0_.Deliver(std::string_view(packet).substr(0, 20));
    c1_.Deliver(AlarmFrame(SampleAlarm((1 << 24) | 8, "P.EIGHT", 1)));
    // Closing connection 0 drops its half packet; connection 1's buffer is untouched, so the full
    // packet that follows is read alone.
    c0_.PeerClose();
    c1_.Deliver(packet);
    EXPECT_NE(Model().Find((1 << 24) | 8), nullptr);
    EXPECT_NE(Model().Find((1 << 24) | 9), nullptr);
    EXPECT_TRUE(c1_.IsOpen());
}

TEST_F(ConnectionTest, MalformedFramesCloseBothConnections) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string negative = Frame(P::PACKET_TYPE_ALARM);
    // All four leading bytes set to 0xFF, the case listed as a negative length.
    negative[0] = negative[1] = negative[2] = negative[3] = '\xFF';
    std::string oversized = Frame(P::PACKET_TYPE_ALARM);
    oversized[2] = '\x10';  // 0x100000 bytes announced
    std::string shortAlarm = AlarmFrame(SampleAlarm(1, "T", 1));
    // Re-framed from the alarm's bytes less the first 8 and the last 4, so the payload falls short
    // of the alarm layout.
    shortAlarm = Frame(P::PACKET_TYPE_ALARM, shortAlarm.substr(8, shortAlarm.size() - 12));
    P::ClientPacketBuilder hugeCount;
    // The last integer, 0x7FFFFFFF, is a source count with no bytes behind it.
    hugeCount.String("hi").Int32(11).Int32(0).Int32(0).Int32(0).Int32(0x7FFFFFFF);
    const Case cases[] = {
        {"negative length", negative},
        {"oversized length", oversized},
        {"alarm shorter than its layout", shortAlarm},
        {"status shorter than its layout", Frame(P::PACKET_TYPE_ALARM_STATUS, std::string(10, '\0'))},
        {"welcome shorter than its layout", Frame(P::PACKET_TYPE_WELCOME, std::string(6, '\0'))},
        {"welcome with more sources than bytes", Frame(P::PACKET_TYPE_WELCOME, hugeCount.Payload())},
        {"file data without its chunk", Frame(P::PACKET_TYPE_FILE_DATA, std::string(4, '\0'))},
        {"comment without its text", Frame(P::PACKET_TYPE_COMMENT, std::string(6, '\0'))},
    };
    for (const Case& c : cases) {
        FakeTcpClient a, b;
        RecordingObserver observer;
        AlarmSession session(ControlKind::ListView, a, b, observer);
        // Two addresses, both accepted, so the test can see that one bad frame closes both
        // connections.
        session.connection.SetServerAddress("srv1,srv2");
        session.connection.SetServerPort(1);
        session.connection.Tick(50);
        a.Accept();
        b.Accept();
        // A full session comes first, so the bad frame arrives mid-session.
        a.Deliver(SessionStart() + AlarmList());
        // The alarm behind the bad bytes must never reach the model: reading stops at the bad
        // frame.
        a.Deliver(c.bytes + AlarmFrame(SampleAlarm((1 << 24) | 7, "AFTER", 1)));
        EXPECT_FALSE(a.IsOpen()) << c.what;
        EXPECT_FALSE(b.IsOpen()) << c.what;
        EXPECT_FALSE(session.connection.SessionEstablished()) << c.what;
        EXPECT_EQ(session.model.Find((1 << 24) | 7), nullptr) << c.what;
    }
}

TEST_F(ConnectionTest, StatusPacketsAndTheControlEvent) {
    Establish();
    // Source 1 hidden: its status is still applied and reported, but the control event is held
    // back.
    session_.model.Sources()[1].m_Visible = false;
    c0_.Deliver(StatusFrame((1 << 24) | 1, SampleAlarm(0, "", 2).Status) +
                StatusFrame(12345, SampleAlarm(0, "", 2).Status));
    EXPECT_EQ(Model().Find((1 << 24) | 1)->m_Status, 2);
    EXPECT_EQ(observer_.log, std::vector<std::string>{"status P.ONE"});  // source hidden: no event
    observer_.log.clear();
    session_.model.Sources()[1].m_Visible = true;
    // With the source visible again, a removed state marks the alarm deleted and raises the event
    // with its handle.
    c0_.Deliver(StatusFrame((1 << 24) | 2, SampleAlarm(0, "", kStateRemoved).Status));
    EXPECT_TRUE(Model().Find((1 << 24) | 2)->m_IsDeleted);
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"status P.TWO", "event " + std::to_string((1 << 24) | 2)}));
    // An alarm of a source the welcome did not name never raises the event and never
    // crashes.
    observer_.log.clear();
    c0_.Deliver(AlarmFrame(SampleAlarm(9 << 24, "ORPHAN", 1)) + StatusFrame(9 << 24, SampleAlarm(0, "", 2).Status));
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"added ORPHAN", "status ORPHAN"}));
}

TEST_F(ConnectionTest, SourceStatusOfAnUnknownSourceIsSkipped) {
    Establish();
    // A source status payload is index, enabled and running, in that order.
    auto status = [](int32_t index, int32_t enabled, int32_t running) {
        P::ClientPacketBuilder b;
        b.Int32(index).Int32(enabled).Int32(running);
        return Frame(P::PACKET_TYPE_ALARMSOURCE_STATUS, b.Payload());
    };
    // Index 7 is beyond the three sources and is skipped; index 1 is applied, and the connection
    // stays open.
    c0_.Deliver(status(7, 0, 0) + status(1, 0, 1));
    EXPECT_FALSE(Model().Sources()[1].m_Enabled);
    EXPECT_EQ(observer_.log, std::vector<std::string>{"source 1"});
    EXPECT_TRUE(c0_.IsOpen());
}

// Unit input: a welcome of System (0), Odd (200) and Plant (2), then an alarm of source 2.
// Odd keeps its place, so the alarm belongs to Plant, and only 0 and 2 are asked for.
TEST_F(ConnectionTest, AWelcomeEntryAbove127KeepsItsPlaceForTheSourcesAfterIt) {
    Open();
    // Four empty files, then an alarm with no ALARMS_END behind it.
    c0_.Deliver(WelcomeFrame({{"System", "", 0, true, true}, {"Odd", "", 200, true, true}, {"Plant", "", 2, true, true}}) +
                ServerInfoFrame(1) + FileFrames("") + FileFrames("") + FileFrames("") + FileFrames("") +
                AlarmFrame(SampleAlarm((2 << 24) | 1, "P.ONE", 1)));
    ASSERT_EQ(Model().Sources().size(), 3u);
    // Odd's entry stays as a placeholder at position 1, left out of the source filter.
    EXPECT_TRUE(Model().Sources()[1].m_Placeholder);
    EXPECT_FALSE(Model().Sources()[1].m_IsIncludedInAlarmSourceFilter);
    EXPECT_EQ(Model().Sources()[2].m_Name, "Plant");
    // Field 26 gives the source name: source 2 is found at position 2, Plant.
    EXPECT_EQ(Model().FieldText(Model().At(0), 26), "Plant");
    EXPECT_TRUE(Model().SourceShows(Model().At(0)));
    EXPECT_EQ(Model().CountIncludedSources().all, 2) << "System and Plant";
    EXPECT_EQ(AskedSources(c0_), (std::vector<int32_t>{0, 2}));
}

TEST_F(ConnectionTest, CommentExecuteAndViewPackets) {
    Establish();
    P::ClientPacketBuilder comment;
    // The text ends with blank lines, which the reply drops.
    comment.Int32(5).String("P.ONE").String("/data/Plant/Comment/P_ONE.txt").Bytes32("line one\r\nline two\r\n\r\n");
    P::ClientPacketBuilder execute;
    execute.String("macro done");
    // A comment, an execute result, a view packet and a subscription status, all in one arrival.
    c0_.Deliver(Frame(P::PACKET_TYPE_COMMENT, comment.Payload()) + Frame(P::PACKET_TYPE_EXECUTE, execute.Payload()) +
                Frame(P::PACKET_TYPE_COMMONFILTER_BEGIN) + Frame(P::PACKET_TYPE_SUBSCRIPTION_STATUS, "12345678"));
    EXPECT_TRUE(Connection().CommentArrived());
    CommentReply reply = Connection().TakeComment();
    EXPECT_EQ(reply.text, "line one\r\nline two");
    EXPECT_EQ(reply.path, "/data/Plant/Comment/P_ONE.txt");
    // Taking the comment clears the arrived flag.
    EXPECT_FALSE(Connection().CommentArrived());
    EXPECT_EQ(Connection().TakeMacroResult(), "macro done");
    // The macro result is handed out once; the second take is empty.
    EXPECT_EQ(Connection().TakeMacroResult(), "");
    // Neither the execute result nor the subscription status adds a log line.
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"comment line one\r\nline two",
                                                       "view " + std::to_string(P::PACKET_TYPE_COMMONFILTER_BEGIN)}));
}

TEST_F(ConnectionTest, FilePacketsOutsideTheFourFilesAreIgnored) {
    Open();
    // Before the server information, and an extra end after the fourth file.
    c0_.Deliver(WelcomeFrame(kSources) + FileFrames("[General]\nX=early\n") + ServerInfoFrame(1) +
                FileFrames("[General]\nX=1\n") + FileFrames("") + FileFrames("") + FileFrames("") +
                Frame(P::PACKET_TYPE_FILE_END) + FileFrames("[General]\nX=late\n"));
    // Only the file answering the first request counts; the early and the late X are both dropped.
    EXPECT_EQ(session_.texts.Get("General", "X", "none"), "1");
    EXPECT_TRUE(Connection().SessionEstablished());
    std::vector<uint32_t> types = WrittenTypes(c0_);
    // The extra file end does not ask for the list a second time.
    EXPECT_EQ(std::count(types.begin(), types.end(), P::PACKET_TYPE_GET_ALARMS), 1);
}

TEST_F(ConnectionTest, ASecondServerInfoDuringATransferDoesNotMixTheFiles) {
    // Both connections reach the server; the second one's server information arrives while
    // the first one's files are still coming. Its requests go out on connection 0 too, so
    // their answers follow the first four there.
    Open();
    c1_.Accept();
    c0_.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1) + FileFrames("[General]\nX=base\n"));
    // Files were asked for on connection 0 only, so file data arriving on connection 1 is ignored.
    c1_.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1) + FileFrames("[General]\nX=not asked on 1\n"));
    c0_.Deliver(FileFrames("[General]\nX=primary\n") + FileFrames("[Area]\n1=Norr\n") + FileFrames(""));
    // The first file keeps its own X, while the second file's X overrides it on lookup.
    EXPECT_EQ(session_.texts.Base(), "[General]\r\nX=base\r\n");
    EXPECT_EQ(session_.texts.Get("General", "X", ""), "primary");
    EXPECT_TRUE(Connection().SessionEstablished());
    c0_.Deliver(FileFrames("[General]\nX=base\n") + FileFrames("[General]\nX=primary\n") +
                FileFrames("[Area]\n1=Norr\n") + FileFrames(""));
    EXPECT_EQ(session_.texts.Get("General", "X", ""), "primary");
    EXPECT_EQ(session_.texts.Areas(), "[Area]\r\n1=Norr\r\n");
    std::vector<uint32_t> types = WrittenTypes(c0_);
    // Two rounds of server information asked for eight files and two lists, all written on
    // connection 0.
    EXPECT_EQ(std::count(types.begin(), types.end(), P::PACKET_TYPE_GET_FILE), 8);
    EXPECT_EQ(std::count(types.begin(), types.end(), P::PACKET_TYPE_GET_ALARMS), 2);
    // Connection 0 goes in the middle of a transfer: what comes later starts afresh.
    c0_.Deliver(ServerInfoFrame(1) + FileFrames("[General]\nX=half\n"));
    // The half transfer is dropped with connection 0.
    c0_.PeerClose();
    c1_.Deliver(ServerInfoFrame(1) + FileFrames("[General]\nX=b1\n") + FileFrames("") + FileFrames("") +
                FileFrames(""));
    // Connection 1's transfer starts from its first file, so its X wins.
    EXPECT_EQ(session_.texts.Get("General", "X", ""), "b1");
}

TEST_F(ConnectionTest, FilesWithLfOrCrLfGiveTheSameSettings) {
    Open();
    c0_.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1) + FileFrames("[General]\nZebraFade = 30 \n[X]\n") +
                FileFrames("") + FileFrames("") + FileFrames(""));
    // The LF version is stored first, then compared with the CRLF version.
    const std::string lf = session_.texts.Base();
    c0_.Deliver(ServerInfoFrame(1) + FileFrames("[General]\r\nZebraFade = 30 \r\n[X]\r\n") + FileFrames("") +
                FileFrames("") + FileFrames(""));
    EXPECT_EQ(session_.texts.Base(), lf);
    // Spaces around the value are trimmed: " 30 " reads as "30".
    EXPECT_EQ(session_.texts.Get("General", "ZebraFade", "20"), "30");
}

TEST_F(ConnectionTest, FileLargerThanAChunkArrivesWhole) {
    Open();
    std::string big = "[General]\n";
    while (big.size() < 40000) big += "Key" + std::to_string(big.size()) + "=v\n";
    big += "Last=end\n";
    c0_.Deliver(WelcomeFrame(kSources) + ServerInfoFrame(1) + FileFrames(big) + FileFrames("") + FileFrames("") +
                FileFrames(""));
    // The key at the very end is found, so the whole text arrived and was joined.
    EXPECT_EQ(session_.texts.Get("General", "Last", ""), "end");
}

TEST_F(ConnectionTest, ServerInfoWithoutFilesEndsTheSession) {
    Establish();
    c0_.Deliver(ServerInfoFrame(0));
    // Server information with 0 ends a running session.
    EXPECT_FALSE(Connection().SessionEstablished());
}

TEST_F(ConnectionTest, ProgressTextOncePer128RecordsPast16Bits) {
    Open();
    c0_.Deliver(SessionStart());
    observer_.statusTexts.clear();
    std::string list;
    const int kRecords = 70000;
    // 70 000 records, more than 16 bits can count.
    for (int i = 0; i < kRecords; ++i) list += AlarmFrame(SampleAlarm(i + 1, "T" + std::to_string(i), 1));
    c0_.Deliver(list);
    // One progress text per 128 records, rounded up: 70 000 records give 547 texts.
    ASSERT_EQ(observer_.statusTexts.size(), static_cast<size_t>((kRecords + 127) / 128));
    EXPECT_EQ(observer_.statusTexts[0], "H\xE4mtar taggar: .");
    EXPECT_EQ(observer_.statusTexts[31], "H\xE4mtar taggar: ");  // 32 dots wrap to none
    c0_.Deliver(Frame(P::PACKET_TYPE_ALARMS_END));
    // The list end clears the progress text.
    EXPECT_EQ(Connection().StatusText(), "");
    EXPECT_EQ(Model().Size(), static_cast<size_t>(kRecords));
}

TEST_F(ConnectionTest, VersionRejectedUntilANewConnection) {
    Open();
    // Packets behind the welcome in the same arrival are still handled.
    c0_.Deliver(WelcomeFrame(kSources, 1000, 10) + ServerInfoFrame(1));
    EXPECT_TRUE(Connection().VersionRejected());
    EXPECT_EQ(Connection().StatusText(),
              "Alarm Client protocol version failed (server version 10, client allows version 11)");
    EXPECT_EQ(SplitFrames(c0_.TakeWritten()).size(), 5u);  // identification and four file requests
    c0_.Deliver(FileFrames("[General]\nX=1\n"));
    // File data is thrown away while the version is rejected.
    EXPECT_EQ(session_.texts.Base(), "");
    // Keepalives are thrown away too, so the server seems dead: reconnect, judged anew.
    clock_.Advance(5100);
    // 5100 ms passes the 5 × 1000 + 20 ms limit once, so one failure is reported.
    EXPECT_EQ(observer_.keepAliveFailures, 1);
    c0_.Accept();
    // A new connection clears the rejection.
    EXPECT_FALSE(Connection().VersionRejected());
    c0_.Deliver(WelcomeFrame(kSources, 1000, 11));
    EXPECT_FALSE(Connection().VersionRejected());
}

TEST_F(ConnectionTest, AddressAndPortProperties) {
    Connection().SetServerAddress("  alpha ,  beta  ");
    EXPECT_EQ(Connection().GetServerAddress(), "alpha,beta");
    Connection().SetServerAddress("gamma");
    EXPECT_EQ(Connection().GetServerAddress(), "gamma");
    Connection().SetServerPort(49877);
    // 65536 and -1 are out of range and leave the port at 49877; 65535 is taken.
    Connection().SetServerPort(65536);
    EXPECT_EQ(Connection().GetServerPort(), 49877);
    Connection().SetServerPort(-1);
    EXPECT_EQ(Connection().GetServerPort(), 49877);
    Connection().SetServerPort(65535);
    EXPECT_EQ(Connection().GetServerPort(), 65535);
    // Setting the port already updated the text, naming the single address.
    EXPECT_EQ(Connection().StatusText(), "Disconnected from gamma:65535");
    Connection().SetServerAddress("a,b");
    Connection().RefreshStatusText();
    // After re-deriving the text, two addresses are joined with "and".
    EXPECT_EQ(Connection().StatusText(), "Disconnected from a:65535 and b:65535");
}

// Unit input: no machine values (ServerAddress 127.0.0.1, ServerPort 0, the defaults). The
// port does not change from 0, and the status text is there from the start all the same.
TEST_F(ConnectionTest, TheStatusTextSaysDisconnectedFromCreationWithPort0) {
    // The machine file does not exist, so the defaults apply.
    testing_support::ScopedEnv machine{"KLAXORA_MACHINE_INI", "/nonexistent/KlaxoraClient.ini"};
    Connection().ApplyMachineDefaults();
    EXPECT_EQ(Connection().GetServerPort(), 0);
    EXPECT_EQ(Connection().StatusText(), "Disconnected from 127.0.0.1:0");
    // The observer was told the text exactly once.
    EXPECT_EQ(observer_.statusTexts, std::vector<std::string>{"Disconnected from 127.0.0.1:0"});
}

TEST_F(ConnectionTest, AddressChangeClosesAndReconnectsAtTheNextTick) {
    Establish();
    Connection().SetServerAddress("srv3");
    // The change closes connection 0 at once and ends the session.
    EXPECT_FALSE(c0_.IsOpen());
    EXPECT_FALSE(Connection().SessionEstablished());
    clock_.Advance(50);
    // The next tick connects only connection 0, to the new single address.
    EXPECT_TRUE(c0_.Connecting());
    EXPECT_EQ(c0_.RemoteHost(), "srv3");
    EXPECT_FALSE(c1_.Connecting());
}

TEST_F(ConnectionTest, FailedWriteClosesBoth) {
    Establish();
    c1_.Accept();
    c0_.FailWrites(true);
    // A failed write returns false and closes both connections.
    EXPECT_FALSE(Connection().SendPacket(P::PACKET_TYPE_ACK, "x"));
    EXPECT_FALSE(c0_.IsOpen());
    EXPECT_FALSE(c1_.IsOpen());
    // With nothing open, sending keeps failing.
    EXPECT_FALSE(Connection().SendPacket(P::PACKET_TYPE_ACK, "x"));
}

// --- timing ---

TEST_F(ConnectionTest, KeepAliveBothWays) {
    Establish(1000);
    c0_.Deliver(Frame(P::PACKET_TYPE_KEEPALIVE));
    // 950 ms into a 1000 ms interval nothing is sent; the next 50 ms bring the client's keepalive.
    clock_.Advance(950);
    EXPECT_TRUE(WrittenTypes(c0_).empty());
    clock_.Advance(50);
    EXPECT_EQ(WrittenTypes(c0_), std::vector<uint32_t>{P::PACKET_TYPE_KEEPALIVE});
    // Only a keepalive from the server counts; 5 x 1000 + 20 ms without one is too long.
    clock_.Advance(3000);
    c0_.Deliver(AlarmFrame(SampleAlarm((1 << 24) | 5, "P.FIVE", 1)));
    clock_.Advance(1000);  // 5000 ms since the last keepalive: still in time
    EXPECT_EQ(observer_.keepAliveFailures, 0);
    c0_.Deliver(Frame(P::PACKET_TYPE_KEEPALIVE));
    // The server's keepalive restarts the count: 5000 ms is still in time, and 5050 ms is past
    // 5020.
    clock_.Advance(5000);
    EXPECT_EQ(observer_.keepAliveFailures, 0);
    clock_.Advance(50);  // 5050 > 5020
    EXPECT_EQ(observer_.keepAliveFailures, 1);
    EXPECT_EQ(observer_.lastMessage,
              "KeepAlive has not arrived in proper timing -> Klaxora Server seems to be dead.");
    // The same tick gave up the session and started a new connect on both addresses.
    EXPECT_FALSE(Connection().SessionEstablished());
    EXPECT_TRUE(c0_.Connecting());
    EXPECT_TRUE(c1_.Connecting());
    // The message does not come again while nothing is open.
    clock_.Advance(20000);
    EXPECT_EQ(observer_.keepAliveFailures, 1);
}

TEST_F(ConnectionTest, NoKeepAliveAtIntervalZero) {
    Establish(0);
    // At interval 0 a full minute passes without keepalives either way and without a failure.
    clock_.Advance(60000);
    EXPECT_TRUE(WrittenTypes(c0_).empty());
    EXPECT_EQ(observer_.keepAliveFailures, 0);
    EXPECT_TRUE(Connection().SessionEstablished());
}

TEST_F(ConnectionTest, ReconnectAfterTenSecondsWithoutAConnection) {
    Open();
    c0_.PeerClose();
    c1_.Refuse();
    const int attempts = c0_.ConnectAttempts();
    // At exactly 10 000 ms no new attempt is made yet.
    clock_.Advance(10000);
    EXPECT_EQ(c0_.ConnectAttempts(), attempts);
    clock_.Advance(100);  // the tick after 10 000 ms
    EXPECT_EQ(c0_.ConnectAttempts(), attempts + 1);
    // Both connections retry in the same tick.
    EXPECT_EQ(c1_.ConnectAttempts(), attempts + 1);
}

TEST_F(ConnectionTest, ReconnectAfterFiveSecondsOnceTheServerWentStandby) {
    Establish();
    // After a standby packet the wait is 5000 ms instead of 10 000.
    c0_.Deliver(Frame(P::PACKET_TYPE_SERVER_STANDBY));
    clock_.Advance(50);
    c0_.PeerClose();
    c1_.Refuse();
    const int attempts = c0_.ConnectAttempts();
    clock_.Advance(5000);
    EXPECT_EQ(c0_.ConnectAttempts(), attempts);
    clock_.Advance(100);
    EXPECT_EQ(c0_.ConnectAttempts(), attempts + 1);
}

TEST_F(ConnectionTest, LosingTheSessionEmptiesTheModelAtTheHalfSecondStep) {
    Establish();
    clock_.Advance(500);  // the session has been seen up
    c0_.PeerClose();
    c1_.Refuse();
    // The model is kept until the next half-second step.
    EXPECT_EQ(Model().Size(), 2u);
    clock_.Advance(500);
    EXPECT_EQ(Model().Size(), 0u);
    EXPECT_TRUE(Model().Sources().empty());
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"cleared", "sources cleared"}));
    EXPECT_EQ(Connection().StatusText(), "Disconnected from srv1:49877 and srv2:49877");
    // The session-wide properties fall back to "0".
    EXPECT_EQ(session_.GetAlarmProperty(0, 102), "0");
    EXPECT_EQ(session_.GetAlarmProperty(0, 103), "0");
}

// Unit input: a session with keepalives every 1000 ms; no keepalive for 5 020 ms, so the
// control reconnects in that same tick; the server accepts and sends welcome and server
// information; a half-second step passes; then the four files. The lost session was cleared
// before the new one began, so the list request names the welcome's sources (0 and Plant;
// Hidden is filtered out) and the model keeps them.
TEST_F(ConnectionTest, AReconnectInTheSameTickKeepsTheSourcesOfTheNewSession) {
    Establish(1000);
    clock_.Advance(500);  // the session has been seen up
    // Steps of 50 ms until the failure comes, capped at 200 steps, 10 s.
    for (int i = 0; i < 200 && observer_.keepAliveFailures == 0; ++i) clock_.Advance(50);
    ASSERT_EQ(observer_.keepAliveFailures, 1);
    ASSERT_TRUE(c0_.Connecting());
    c0_.Accept();
    // Drops the identification from the new connect.
    c0_.TakeWritten();
    c0_.Deliver(WelcomeFrame(kSources, 1000) + ServerInfoFrame(1));
    clock_.Advance(500);
    c0_.Deliver(FileFrames(kBaseFile) + FileFrames("") + FileFrames("") + FileFrames(""));
    EXPECT_TRUE(Connection().SessionEstablished());
    EXPECT_EQ(Model().Sources().size(), 3u);
    // Sources 0 and 1: the new session's welcome, with Hidden filtered out.
    EXPECT_EQ(AskedSources(c0_), (std::vector<int32_t>{0, 1}));
    c0_.Deliver(AlarmList());
    EXPECT_EQ(Model().Size(), 2u);
    clock_.Advance(1000);
    EXPECT_EQ(Model().Size(), 2u) << "the new session is not taken for a lost one";
    EXPECT_EQ(Model().Sources().size(), 3u);
}

// Unit input: the session is established and lost (both connections close) before any
// half-second step has seen it up, as when the server stops right after the list came.
// The next step empties the model all the same.
TEST_F(ConnectionTest, ASessionLostBeforeAHalfSecondStepSawItIsEmptiedToo) {
    Establish();
    c0_.PeerClose();
    c1_.Refuse();
    clock_.Advance(500);
    EXPECT_EQ(Model().Size(), 0u);
    EXPECT_TRUE(Model().Sources().empty());
    EXPECT_EQ(observer_.log, (std::vector<std::string>{"cleared", "sources cleared"}));
}

TEST_F(ConnectionTest, FailoverWithBothConnectionsOpenRequestsTheListAgain) {
    // The secondary answers first and the session runs on connection 1; then the primary's
    // connect completes too, and its session start arrives on connection 0.
    Connection().SetServerAddress("srv1,srv2");
    Connection().SetServerPort(49877);
    clock_.Advance(50);
    c1_.Accept();
    c1_.Deliver(SessionStart() + AlarmList());
    ASSERT_TRUE(Connection().SessionEstablished());
    ASSERT_EQ(Model().Size(), 2u);
    // The half-second step sees the session on connection 1 as up.
    clock_.Advance(500);
    c0_.Accept();
    c0_.TakeWritten();
    c0_.Deliver(SessionStart());
    // Its settings load emptied the model: a new list is asked for at once, although the
    // session was up all along.
    EXPECT_EQ(Model().Size(), 0u);
    std::vector<uint32_t> types = WrittenTypes(c0_);
    // Exactly one new list request goes out on connection 0.
    EXPECT_EQ(std::count(types.begin(), types.end(), P::PACKET_TYPE_GET_ALARMS), 1);
    EXPECT_TRUE(Connection().SessionEstablished());
    c0_.Deliver(AlarmList());
    EXPECT_EQ(Model().Size(), 2u);
}

class SmallViewConnectionTest : public ConnectionTest {
protected:
    // The same fixture, built as a SmallView control.
    SmallViewConnectionTest() : ConnectionTest(ControlKind::SmallView) {}
};

TEST_F(SmallViewConnectionTest, IdentifiesAsKindFourAndReadsOnlyItsPackets) {
    Open();
    std::vector<SentPacket> sent = SplitFrames(c0_.TakeWritten());
    size_t at = 0;
    // A SmallView identifies with kind 4.
    EXPECT_EQ(ReadInt32(sent[0].payload, at), 4);
    c0_.Deliver(SessionStart());
    observer_.statusTexts.clear();
    P::ClientPacketBuilder status;
    status.Int32(1).Int32(0).Int32(0);
    c0_.Deliver(AlarmList() + Frame(P::PACKET_TYPE_ALARMSOURCE_STATUS, status.Payload()) +
                Frame(P::PACKET_TYPE_COMMONFILTER_BEGIN));
    // Alarms are still read; source status, the view packet and progress texts are not.
    EXPECT_EQ(Model().Size(), 2u);
    EXPECT_TRUE(Model().Sources()[1].m_Enabled);  // changes only with the next welcome
    EXPECT_TRUE(observer_.statusTexts.empty());   // no progress text
}

}  // namespace
}  // namespace alarmcore
