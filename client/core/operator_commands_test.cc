/*
 * Tests drive the operator commands against a session connected to a fake server. The fixture
 * connects the session, delivers a welcome, server info, file frames and six alarms in different
 * states, and then throws away what the session wrote during that handshake. Received turns each
 * frame the server got into a line of type, record, two texts and an optional number. Line builds
 * the expected lines in the same form, so whole packet sequences compare as string vectors.
 * Further tests cover disable delays, host menu entries, the comment exchange with its wait and
 * save rules, comment headers, dialog placement, and clearing and restarting a source.
 */
#include "client/core/operator_commands.h"

#include <gtest/gtest.h>

#include "client/core/alarm_session.h"
#include "client/core/alarm_source_menu.h"
#include "client/core/dialog_exchange.h"
#include "client/core/testing/fake_tcp_client.h"
#include "client/core/testing/server_packets.h"
#include "client/core/user_store.h"
#include "protocol/client_protocol.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace alarmcore {
namespace {

using namespace alarmcore::testing;
namespace P = protocol;

// The low 24 bits hold the record number, which is all Received keeps after masking with 0xFFFFFF,
// so the expected lines name these alarms as records 1 to 6.
constexpr int32_t kH1 = (1 << 24) | 1;  // active unacknowledged
constexpr int32_t kH2 = (1 << 24) | 2;  // active acknowledged
constexpr int32_t kH3 = (1 << 24) | 3;  // inactive unacknowledged
constexpr int32_t kH4 = (1 << 24) | 4;  // disabled without end
constexpr int32_t kH5 = (1 << 24) | 5;  // disabled until a time
constexpr int32_t kH6 = (1 << 24) | 6;  // normal

// One control's session against a fake server that has sent the list above.
class CommandsTest : public ::testing::Test {
protected:
    // The session gets two fake clients, but SetUp accepts only c0_, so every packet in these
    // tests is read from c0_. c1_ matters only where both clients are closed and their writes are
    // counted.
    CommandsTest() : session_(ControlKind::ListView, c0_, c1_, observer_) {}

    void SetUp() override {
        session_.connection.SetUserName("anna");
        session_.connection.SetServerAddress("srv");
        session_.connection.SetServerPort(49877);
        session_.connection.Tick(50);
        c0_.Accept();
        // kH5 takes the same sample state as kH4 but gains a disable end time. This pair is what
        // makes Disable skip record 5 while Enable reaches both 4 and 5.
        P::ObjectBlock until = SampleAlarm(kH5, "P.FIVE", 4);
        until.Status.DisabledExpireTime = 1800000000;
        // The alarms arrive after the welcome, server info and file frames, and ALARMS_END closes
        // the list. The assertion below checks that this sequence leaves the session established.
        c0_.Deliver(WelcomeFrame({{"System", "", 0, true, true}, {"Plant", "", 1, true, true}}) + ServerInfoFrame(1) +
                    FileFrames("") + FileFrames("") + FileFrames("") + FileFrames("") +
                    AlarmFrame(SampleAlarm(kH1, "P.ONE", 1)) + AlarmFrame(SampleAlarm(kH2, "P.TWO", 2)) +
                    AlarmFrame(SampleAlarm(kH3, "P.THREE", 3)) + AlarmFrame(SampleAlarm(kH4, "P.FOUR", 4)) +
                    AlarmFrame(until) + AlarmFrame(SampleAlarm(kH6, "P.SIX", 0)) + Frame(P::PACKET_TYPE_ALARMS_END));
        ASSERT_TRUE(session_.connection.SessionEstablished());
        // This drops the requests the session wrote during the handshake, so Received in each test
        // starts from nothing.
        c0_.TakeWritten();
    }

    // The packets the fake server received, each as "type handle" plus its texts and numbers.
    std::vector<std::string> Received() {
        std::vector<std::string> out;
        for (const SentPacket& p : SplitFrames(c0_.TakeWritten())) {
            size_t at = 0;
            // The first int32 is the alarm handle. It is masked to its low 24 bits so that a line
            // shows the record number rather than the full handle.
            std::string line = std::to_string(p.type) + " " + std::to_string(ReadInt32(p.payload, at) & 0xFFFFFF);
            line += " [" + ReadString(p.payload, at) + "]";
            line += " [" + ReadString(p.payload, at) + "]";
            // A trailing number is read only when four bytes remain. In these tests only the
            // disable packet carries one: its seconds.
            if (at + 4 <= p.payload.size()) line += " " + std::to_string(ReadInt32(p.payload, at));
            out.push_back(line);
        }
        return out;
    }

    FakeTcpClient c0_, c1_;
    IConnectionObserver observer_;
    AlarmSession session_;
};

// The seconds are passed as text and appended only when given, matching the optional number in
// Received's lines.
std::string Line(uint32_t type, int record, const std::string& user, const std::string& comment, const char* seconds = nullptr) {
    std::string l = std::to_string(type) + " " + std::to_string(record) + " [" + user + "] [" + comment + "]";
    if (seconds != nullptr) l += std::string(" ") + seconds;
    return l;
}

TEST_F(CommandsTest, EachCommandSendsOnePacketPerSelectedAlarmItAppliesTo) {
    // The unknown handle 12345 is in every selection, and no case counts a packet for it. For
    // example, Acknowledge without double acknowledge sends 2 packets (records 1 and 3, the
    // unacknowledged ones), while Disable sends 5 because record 5 already has an end time.
    const std::vector<int32_t> all = {kH1, kH2, kH3, kH4, kH5, kH6, 12345 /* unknown */};
    struct Case {
        const char* name;
        AlarmCommand command;
        bool doubleAck;
        std::vector<int> records;  // of the alarms that get a packet, in selection order
    } cases[] = {
        {"acknowledge", AlarmCommand::Acknowledge, false, {1, 3}},
        {"acknowledge again", AlarmCommand::Acknowledge, true, {1, 2, 3, 4, 5, 6}},
        {"disable", AlarmCommand::Disable, false, {1, 2, 3, 4, 6}},
        {"enable", AlarmCommand::Enable, false, {4, 5}},
        {"inactivate", AlarmCommand::Inactivate, false, {1, 2, 3, 4, 5, 6}},
        {"activate", AlarmCommand::Activate, false, {1, 2, 3, 4, 5, 6}},
        {"remove", AlarmCommand::Remove, false, {1, 2, 3, 4, 5, 6}},
        {"clear statistics", AlarmCommand::ClearStatistics, false, {1, 2, 3, 4, 5, 6}},
    };
    // Every case gets the same options, but the expected payloads differ. Disable carries the
    // user, comment and 600 seconds; ClearStatistics carries empty texts; the rest carry only the
    // user. Received drains each case's packets, so no case sees another's.
    for (const Case& c : cases) {
        CommandOptions options;
        options.userName = "anna";
        options.comment = "pump out of service";
        options.seconds = 600;
        options.doubleAckAllowed = c.doubleAck;
        EXPECT_EQ(SendCommand(session_.connection, session_.model, all, c.command, options),
                  static_cast<int>(c.records.size()))
            << c.name;
        std::vector<std::string> expected;
        for (int r : c.records) {
            // The expected type comes from CommandPacketType itself, so the loop checks the
            // payload shape and the order of packets. Only ClearStatistics' type is pinned to a
            // number, after the loop.
            uint32_t type = CommandPacketType(c.command);
            if (c.command == AlarmCommand::ClearStatistics) expected.push_back(Line(type, r, "", ""));
            else if (c.command == AlarmCommand::Disable) expected.push_back(Line(type, r, "anna", "pump out of service", "600"));
            else expected.push_back(Line(type, r, "anna", ""));
        }
        EXPECT_EQ(Received(), expected) << c.name;
    }
    EXPECT_EQ(CommandPacketType(AlarmCommand::ClearStatistics), 0x4101u);
}

// Unit input: a status of state 1 with a disable end time (the server stamped the end as
// the command went out; the source has not confirmed). Enable is for disabled alarms only,
// and the disable may still be sent.
TEST_F(CommandsTest, AnEndTimeWithoutTheDisabledStateIsNoDisable) {
    // The status keeps the sample's state 1 but adds an end time. Enable then sends nothing and
    // Disable sends one packet, which shows that the choice rests on the state and not on the end
    // time alone.
    P::StatusBlock status = SampleAlarm(kH1, "P.ONE", 1).Status;
    status.DisabledExpireTime = 1800000000;
    c0_.Deliver(StatusFrame(kH1, status));
    // This discards anything the session wrote in response to the status frame before the commands
    // are counted.
    c0_.TakeWritten();
    EXPECT_EQ(SendCommand(session_.connection, session_.model, {kH1}, AlarmCommand::Enable, {}), 0);
    EXPECT_EQ(SendCommand(session_.connection, session_.model, {kH1}, AlarmCommand::Disable, {}), 1);
}

TEST_F(CommandsTest, NothingIsSentWithoutASelectionOrAConnection) {
    // An empty selection sends nothing and returns 0.
    EXPECT_EQ(SendCommand(session_.connection, session_.model, {}, AlarmCommand::Remove, {}), 0);
    c0_.PeerClose();
    c1_.PeerClose();
    // Dropped without a word: the command looks done, and nothing is even tried on a
    // connection that is not open.
    EXPECT_EQ(SendCommand(session_.connection, session_.model, {kH1}, AlarmCommand::Remove, {}), 1);
    // No write reached either closed client, and Received finds nothing.
    EXPECT_EQ(c0_.WritesWhileClosed() + c1_.WritesWhileClosed(), 0);
    EXPECT_TRUE(Received().empty());
}

TEST(DisableDelays, ComeFromTheDisabledSectionOrItsDefault) {
    struct Case {
        const char* name;
        std::string primary, base;
        std::vector<std::pair<std::string, std::string>> expected;  // caption, duration
    } cases[] = {
        {"no section anywhere", "[General]\r\n", "", {{"Permanent blockering", "0"}}},
        {"comment, then a delay", "", "[Disabled]\r\n;minutes\r\n60=1 minut\r\n", {{"1 minut", "60"}}},
        {"caption up to a further =", "", "[Disabled]\r\n3600=1 timme=x\r\n", {{"1 timme", "3600"}}},
        {"stops at two empty lines", "", "[Disabled]\r\n60=a\r\n\r\n120=b\r\n\r\n\r\n300=c\r\n", {{"a", "60"}, {"b", "120"}}},
        {"empty primary section hides the base one", "[Disabled]\r\n[General]\r\n", "[Disabled]\r\n60=a\r\n",
         {{"keep", "7"}}},
    };
    for (const Case& c : cases) {
        SettingsTexts texts;
        texts.text[SettingsTexts::kPrimary] = c.primary;
        texts.text[SettingsTexts::kBase] = c.base;
        std::vector<std::pair<std::string, std::string>> got;
        // {"keep", "7"} is the current entry. It comes back unchanged when a section exists but
        // yields no delay.
        for (const DisableDelay& d : ReadDisableDelays(texts, {"keep", "7"})) got.push_back({d.caption, d.duration});
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // A "Disabled" section of 150 delays (and a comment among them): the first 100 delays.
    SettingsTexts many;
    // The comment line is not counted. Of 150 numbered delays, only the first kMaxDisableDelays
    // are read, so the last caption is d100.
    many.text[SettingsTexts::kBase] = "[Disabled]\r\n;seconds=caption\r\n";
    for (int i = 1; i <= 150; ++i) many.text[SettingsTexts::kBase] += std::to_string(i) + "=d" + std::to_string(i) + "\r\n";
    std::vector<DisableDelay> capped = ReadDisableDelays(many, {"keep", "7"});
    ASSERT_EQ(capped.size(), kMaxDisableDelays);
    EXPECT_EQ(capped.back().caption, "d100");
    EXPECT_EQ(InitialDisableDelay().caption, ".");
    // An empty duration or one that is not a number gives 0, which means no end. "59.6" rounds to
    // 60, and a value too large for int32 is held at 2147483647.
    EXPECT_EQ(DisableSeconds(""), 0);
    EXPECT_EQ(DisableSeconds("abc"), 0);
    EXPECT_EQ(DisableSeconds("59.6"), 60);
    EXPECT_EQ(DisableSeconds("99999999999"), 2147483647) << "held to the packet's int32";
}

TEST(HostMenu, EntriesAreAddedNamedAndCleared) {
    // The name runs up to the first "/" and the caption up to the next one, so "pump/Visa
    // pump/extra" gives name "pump" and caption "Visa pump". "novalue" has no "/" and gets an
    // empty caption.
    HostMenuEntries m;
    m.Put("pump/Visa pump/extra");
    m.Put("novalue");
    ASSERT_EQ(m.Entries().size(), 2u);
    EXPECT_EQ(m.Entries()[0].name, "pump");
    EXPECT_EQ(m.Entries()[0].caption, "Visa pump");
    EXPECT_EQ(m.Entries()[1].name, "novalue");
    EXPECT_EQ(m.Entries()[1].caption, "");
    // Index 1 is the second entry, so its name becomes Selected. Index 2 is past the end and is
    // refused.
    EXPECT_TRUE(m.Click(1));
    EXPECT_EQ(m.Selected(), "novalue");
    EXPECT_FALSE(m.Click(2));
    // An empty put clears the entries and the selection together.
    m.Put("");
    EXPECT_TRUE(m.Entries().empty());
    EXPECT_EQ(m.Selected(), "");
}

// ---------------------------------------------------------------- the comment round trip

TEST_F(CommandsTest, ACommentAnswerIsTakenOnlyForItsRequestAndItsSaveSentByTheOpenersTick) {
    CommentExchange ex;
    int me = 0, other = 0;
    // The int pointer stands for the requesting connection. While one request is pending, a second
    // start fails.
    ASSERT_TRUE(StartCommentRequest(ex, &me, Owner_ListView, kH1, "P.ONE"));
    EXPECT_FALSE(StartCommentRequest(ex, &other, Owner_SmallView, kH2, "P.TWO")) << "one request at a time";

    CommentReply wrongTag{kH1, "P.TWO", "/c/P.TWO.txt", "x"};
    CommentReply reply{kH1, "P.ONE", "/c/P.ONE.txt", "old"};
    // An answer counts only when both the connection pointer and the tag match the pending
    // request.
    EXPECT_FALSE(AcceptCommentAnswer(ex, &other, reply, "anna", true, 0)) << "another control's connection";
    EXPECT_FALSE(AcceptCommentAnswer(ex, &me, wrongTag, "anna", true, 0));
    ASSERT_TRUE(AcceptCommentAnswer(ex, &me, reply, "anna", true, 1));
    EXPECT_TRUE(ex.answerArrived);
    EXPECT_EQ(ex.owner, Owner_ListView);
    // Accepting the answer ends the pending request, so a repeat finds nothing to answer.
    EXPECT_FALSE(AcceptCommentAnswer(ex, &me, reply, "anna", true, 1)) << "a second answer finds no request";

    // The dialog: "Spara" with a changed text.
    ex.oldText = "old";
    ex.editedText = "new";
    // A save is handed out only after the dialog has closed, and only to the owner kind that
    // opened it. It is handed out once, and taking it resets the owner to Owner_None.
    EXPECT_FALSE(TakeCommentSave(ex, Owner_ListView)) << "not before the dialog closed";
    ex.dialogClosed = true;
    EXPECT_FALSE(TakeCommentSave(ex, Owner_SmallView)) << "only the opener's kind saves";
    std::optional<PendingRequest> save = TakeCommentSave(ex, Owner_ListView);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->type, P::PACKET_TYPE_SET_COMMENT);
    // The save payload joins the request's handle and tag, the file from the reply, and the edited
    // text.
    EXPECT_EQ(save->payload, SetCommentPayload(kH1, "P.ONE", "/c/P.ONE.txt", "new"));
    EXPECT_EQ(ex.owner, Owner_None);
    EXPECT_FALSE(TakeCommentSave(ex, Owner_ListView)) << "sent once";

    // Unchanged, or no file: nothing, but the exchange ends all the same.
    ex.owner = Owner_ListView;
    ex.editedText = ex.oldText;
    EXPECT_FALSE(TakeCommentSave(ex, Owner_ListView));
    EXPECT_EQ(ex.owner, Owner_None);
    ex.owner = Owner_ListView;
    ex.editedText = "changed";
    ex.commentFile.clear();
    EXPECT_FALSE(TakeCommentSave(ex, Owner_ListView));
}

TEST(CommentWait, GivesUpAfterItsTimeAndDropsTheLateAnswer) {
    CommentExchange ex;
    int me = 0;
    ASSERT_TRUE(StartCommentRequest(ex, &me, Owner_ListView, 7, "T"));
    int waited = 0;
    while (!CommentWaitExpired(ex, &me, 50)) waited += 50;
    EXPECT_EQ(waited + 50, kCommentWaitMs);
    // Once the wait has expired, the late answer is refused and answerArrived stays false.
    EXPECT_FALSE(AcceptCommentAnswer(ex, &me, {7, "T", "f", "late"}, "anna", true, 0));
    EXPECT_FALSE(ex.answerArrived);

    // The expiry frees the exchange, so a new request can start. Cancelling it, as when the
    // session ends, makes the answer refused again.
    ASSERT_TRUE(StartCommentRequest(ex, &me, Owner_ListView, 7, "T")) << "a new request after the time-out";
    CancelCommentRequest(ex, &me);  // the session went
    EXPECT_FALSE(AcceptCommentAnswer(ex, &me, {7, "T", "f", "late"}, "anna", true, 0));
}

TEST(ShortComment, SavedOnlyWhenChanged) {
    ShortCommentExchange ex{Owner_ListView, kH1, "old", "old", true};
    // When the old and edited texts are the same, there is no save. An emptied text differs from
    // the old one and is saved.
    EXPECT_FALSE(TakeShortCommentSave(ex, Owner_ListView));
    ex = {Owner_ListView, kH1, "old", "", true};
    std::optional<PendingRequest> save = TakeShortCommentSave(ex, Owner_ListView);
    ASSERT_TRUE(save) << "clearing the text is a change";
    EXPECT_EQ(save->payload, SetSmallCommentPayload(kH1, ""));
    // A 150-character text gives a payload of 4 bytes, 2 bytes and kSmallCommentMax bytes of text,
    // so a longer text is cut to that maximum.
    EXPECT_EQ(SetSmallCommentPayload(1, std::string(150, 'x')).size(), 4u + 2u + P::kSmallCommentMax);
}

TEST(CommentTexts, HeaderByAppendMode) {
    struct Case {
        std::string text;
        int16_t mode;
        std::string expected;
    } cases[] = {
        {"abc", 0, "abc"},
        {"abc", 1, "abc\r\n\r\n--- anna ---\r\n"},
        {"", 2, "--- 2026-12-12 10:00 ---\r\n"},
        {"abc", 3, "abc\r\n\r\n--- 2026-12-12 10:00 --- anna ---\r\n"},
        {"abc", 4, "abc\r\n\r\n"},
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommentWithHeader(c.text, c.mode, "anna", "2026-12-12 10:00"), c.expected) << c.mode;
    // Toward the editor, CRLF, a lone CR and a lone LF all become LF. Toward the wire, each LF
    // becomes CRLF, and an existing CRLF is not doubled.
    EXPECT_EQ(ToEditorLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(ToWireLines("a\nb\r\nc"), "a\r\nb\r\nc");
    // A reason made only of blanks, tabs and newlines counts as not given.
    EXPECT_FALSE(DisableReasonGiven(" \t\n "));
    EXPECT_TRUE(DisableReasonGiven("  x "));
    // For a one-letter tag and file, the test pins the fixed overhead at 14 bytes below
    // kMaxCommentPayload.
    EXPECT_EQ(MaxCommentBytes("T", "f") + 4 + 3 + 3 + 4, P::kMaxCommentPayload);
}

TEST(DialogPlaces, RestoredCentredThenFromTheStoreClamped) {
    // The settings store is pointed at a temporary folder, so the stored places start empty and
    // are not kept after the test.
    testing_support::TempFolder folder;
    testing_support::ScopedEnv home("XDG_CONFIG_HOME", folder.Path());
    const DialogPlace size{0, 0, 2000, 3000};
    // With nothing stored, the dialog is centred. Top is (10800 - 2000) / 2 = 4400 and left is
    // (19200 - 3000) / 2 = 8100.
    EXPECT_EQ(RestorePlace("ListView_SmallComment", size, 19200, 10800), (DialogPlace{4400, 8100, 2000, 3000}))
        << "centred when nothing is stored";

    StorePlace("ListView_SmallComment", {100, 200, 3000, 4000});
    EXPECT_EQ(RestorePlace("ListView_SmallComment", size, 19200, 10800), (DialogPlace{100, 200, 3000, 4000}));

    store::SaveSetting(store::kClientApplication, "Parameters", "ListView_SmallComment.Top", "20000");
    store::SaveSetting(store::kClientApplication, "Parameters", "ListView_SmallComment.Left", "-50");
    store::SaveSetting(store::kClientApplication, "Parameters", "ListView_SmallComment.Height", "x");
    store::SaveSetting(store::kClientApplication, "Parameters", "ListView_SmallComment.Width", "99999");
    // Stored values are clamped. Top 20000 becomes 10700, left -50 becomes 0, the non-number
    // height becomes 0, and width 99999 is capped at the screen width of 19200.
    EXPECT_EQ(RestorePlace("ListView_SmallComment", size, 19200, 10800), (DialogPlace{10700, 0, 0, 19200}));
}

// "Töm och starta om" on the source menu: every alarm of the source that is not normal is
// acknowledged when it waits for that and set inactive, then the source stops and starts.
TEST_F(CommandsTest, ClearAndRestartEmptiesTheSourceThenStopsAndStartsIt) {
    // Here all six fixture alarms belong to source 1. The normal one, record 6, gets nothing.
    // Unacknowledged records 1 and 3 are acknowledged before they are set inactive. The two source
    // packets follow last, with 0 and then -1.
    ClearAndRestartSource(session_.connection, session_.model, 1, "anna");
    std::vector<std::string> sent;
    for (const SentPacket& p : SplitFrames(c0_.TakeWritten())) {
        size_t at = 0;
        const int32_t first = ReadInt32(p.payload, at);
        if (p.type == P::PACKET_TYPE_ALARMSOURCE_ENABLE) {
            sent.push_back("enable " + std::to_string(first) + " " + std::to_string(ReadInt32(p.payload, at)));
        } else {
            sent.push_back((p.type == P::PACKET_TYPE_ACK ? "ack " : p.type == P::PACKET_TYPE_INACTIVATE ? "off " : "? ") +
                           std::to_string(first & 0xFFFFFF));
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"ack 1", "off 1", "off 2", "ack 3", "off 3", "off 4", "off 5",
                                              "enable 1 0", "enable 1 -1"}));
    // A source with no alarms still gets the two source packets.
    ClearAndRestartSource(session_.connection, session_.model, 7, "anna");  // no alarms of its own
    EXPECT_EQ(SplitFrames(c0_.TakeWritten()).size(), 2u);
}

}  // namespace
}  // namespace alarmcore
