// The alarm logic on its own: events and commands against a fake AlarmEnvironment, with
// no server object, no socket and no listener. What the logic hands on (client updates,
// feed lines, history records, command packets) is recorded and checked.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/source_event.h"
#include "protocol/source_protocol.h"
#include "server/alarms/alarm_commands.h"
#include "server/alarms/alarm_environment.h"
#include "server/alarms/alarm_events.h"
#include "server/alarms/alarm_state.h"

namespace {

using namespace heraldon;

// One thing the logic handed to the environment, kept in the order it was handed. The tag stays
// empty for commands, the value is 0 for object changes, and the payload is filled only for
// commands.
struct Handed {
    std::string what;  // "object", "feed", "history" or "command"
    std::string tag;
    int64_t value;     // event type, or the command's packet type
    std::string payload;
};

// Stands in for the server with two sources, System at index 0 and Plant at index 1. Each hand-on
// is recorded into handed instead of being sent, and each recording first checks that the caller
// holds the alarm data lock.
class FakeAlarmEnvironment : public AlarmEnvironment {
public:
    FakeAlarmEnvironment() {
        AlarmSourceSettings system;
        system.name = "System";
        sources_.push_back(std::make_unique<AlarmSource>(system, 0, "/nonexistent/"));
        AlarmSourceSettings plant;
        plant.name = "Plant";
        sources_.push_back(std::make_unique<AlarmSource>(plant, 1, "/nonexistent/"));
        rules_.storageLimits = {-1, -1, -1};  // store every event
    }

    bool AlarmThreadsStarted() const override { return started; }
    FairRecursiveMutex& AlarmDataLock() override { return lock_; }
    std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() override { return sources_; }
    AlarmRules Rules() const override { return rules_; }
    void ObjectChanged(AlarmSource&, AlarmObject& o) override { Note("object", o, 0); }
    void TextEvent(AlarmSource&, AlarmObject& o, int32_t type) override { Note("feed", o, type); }
    void HistoricEvent(AlarmSource&, AlarmObject& o, int32_t type) override { Note("history", o, type); }
    void CommandToSource(AlarmSource&, uint32_t type, std::string_view payload) override {
        lock_.AssertHeld();
        handed.push_back({"command", "", type, std::string(payload)});
    }

    // The source every test event arrives from: sources_[1], the Plant source built in the
    // constructor.
    AlarmSource& Plant() { return *sources_[1]; }

    bool started = true;
    std::vector<Handed> handed;

private:
    void Note(const char* what, AlarmObject& o, int64_t value) {
        lock_.AssertHeld();  // everything is handed on under the alarm data lock
        handed.push_back({what, std::string(TextOf(o.Tag)), value, ""});
    }

    FairRecursiveMutex lock_;
    std::vector<std::unique_ptr<AlarmSource>> sources_;
    AlarmRules rules_;
};

// One event packet's fields (event type, SCADAHandle, tag).
AlarmObject* Event(FakeAlarmEnvironment& env, int32_t type, const std::string& tag) {
    // Three NUL-terminated fields: the event type in decimal, the handle "0" and the tag. They are
    // decoded as a source packet and applied on the Plant source.
    std::string payload = std::to_string(type) + '\0' + "0" + '\0' + tag + '\0';
    protocol::SourceEvent e =
        protocol::DecodeSourceEvent(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    return ApplySourceEvent(env, env.Plant(), e, true);
}

// Turns each record into a short string such as "feed 1" or "history 0"; object entries carry no
// value, so they read just "object".
std::vector<std::string> Trail(const FakeAlarmEnvironment& env) {
    std::vector<std::string> out;
    for (const Handed& h : env.handed) {
        out.push_back(h.what + (h.what == "object" ? "" : " " + std::to_string(h.value)));
    }
    return out;
}

TEST(AlarmLogic, OneEventIsFedStoredAndSentInThatOrder) {
    FakeAlarmEnvironment env;
    AlarmObject* o = Event(env, kEventActive, "PUMP1");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->State, kStateActiveUnacked);
    // The feed line comes first, then the history record, and the client update last.
    EXPECT_EQ(Trail(env), (std::vector<std::string>{"feed 1", "history 1", "object"}));
    EXPECT_EQ(env.Plant().inUse.FindByTag("PUMP1"), o);
}

TEST(AlarmLogic, TheStateMachineFollowsTheSourcesEvents) {
    struct Step {
        int32_t event;
        int32_t state;
    };
    // Each row is an event and the state it must leave. The Active sent while disabled moves only
    // the hidden StateBeforeDisable from InactiveUnacked to ActiveUnacked, and Enable then
    // restores that.
    const Step steps[] = {
        {kEventActive, kStateActiveUnacked},   {kEventAcked, kStateActiveAcked},
        {kEventInActive, kStateNormal},        {kEventActive, kStateActiveUnacked},
        {kEventInActive, kStateInactiveUnacked}, {kEventDisable, kStateDisabled},
        {kEventActive, kStateDisabled},        {kEventEnable, kStateActiveUnacked},
    };
    FakeAlarmEnvironment env;
    for (const Step& s : steps) {
        AlarmObject* o = Event(env, s.event, "TI-1");
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->State, s.state) << "after event " << s.event;
    }
    // A disabled alarm's own events stay out of history; the Enable that ends it goes in.
    std::vector<int64_t> stored;
    for (const Handed& h : env.handed) {
        if (h.what == "history") stored.push_back(h.value);
    }
    // Eight events give seven records: Active 1, Acked 2, InActive 0, Active 1, InActive 0,
    // Disable 3 and Enable 4. The Active sent while disabled is left out.
    EXPECT_EQ(stored, (std::vector<int64_t>{1, 2, 0, 1, 0, 3, 4}));
}

TEST(AlarmLogic, NothingHappensBeforeTheAlarmThreadsRun) {
    FakeAlarmEnvironment env;
    env.started = false;
    // With started false, both the source path and the system-alarm path return nullptr and leave
    // no record and no object in use.
    EXPECT_EQ(Event(env, kEventActive, "PUMP1"), nullptr);
    EXPECT_EQ(RaiseSystemAlarm(env, kEventActive, "Disk", "Disk", "full", 0, 0, ""), nullptr);
    EXPECT_TRUE(env.handed.empty());
    EXPECT_EQ(env.Plant().inUse.size(), 0u);
}

TEST(AlarmLogic, ACommandGoesToTheSourceAndTheStateWaitsForItsAnswer) {
    FakeAlarmEnvironment env;
    AlarmObject* o = Event(env, kEventActive, "PUMP1");
    env.handed.clear();
    // A Plant alarm's command handle combines the source's handleBase with the object's FileRecord
    // by bitwise or.
    uint32_t handle = env.Plant().handleBase | static_cast<uint32_t>(o->FileRecord);
    ASSERT_EQ(ExecuteCommand(env, kCommandAck, handle, "anna", "seen", 0, "10.0.0.1:5"), 1);
    ASSERT_EQ(env.handed.size(), 1u);
    EXPECT_EQ(env.handed[0].what, "command");
    EXPECT_EQ(env.handed[0].value, protocol::SOURCE_PACKET_TYPE_ACK);
    // The explicit length 20 keeps the embedded NULs: five fields of 2, 2, 6, 5 and 5 bytes.
    // Without it the string would end at the first NUL.
    EXPECT_EQ(env.handed[0].payload, std::string("0\0" "0\0" "PUMP1\0" "anna\0" "seen\0", 20));
    // The acknowledgement is only sent: State stays ActiveUnacked, though LastAckedBy is already
    // set.
    EXPECT_EQ(o->State, kStateActiveUnacked);
    EXPECT_STREQ(o->LastAckedBy, "anna");

    EXPECT_EQ(ExecuteCommand(env, kCommandAck, handle + 1, "anna", "", 0, "10.0.0.1:5"), 0)
        << "no object behind that handle";
    EXPECT_EQ(env.handed.size(), 1u);
}

TEST(AlarmLogic, ACommandOnASystemAlarmTakesEffectAtOnce) {
    FakeAlarmEnvironment env;
    AlarmObject* o = RaiseSystemAlarm(env, kEventActive, "Disk", "Disk", "Disk full", 2, 3, "");
    ASSERT_NE(o, nullptr);
    // A system alarm's handle is its FileRecord with no base added.
    uint32_t handle = static_cast<uint32_t>(o->FileRecord);
    ASSERT_EQ(ExecuteCommand(env, kCommandAck, handle, "bob", "", 0, "10.0.0.1:5"), 1);
    EXPECT_EQ(o->State, kStateActiveAcked);
    EXPECT_STREQ(o->LastAckedBy, "bob");
    // No packet goes out, because the ack is applied to the object directly.
    for (const Handed& h : env.handed) EXPECT_NE(h.what, "command");
}

TEST(AlarmLogicDeathTest, RecordingAnEventWithoutTheAlarmDataLockStopsTheServer) {
    FakeAlarmEnvironment env;
    AlarmObject* o = Event(env, kEventActive, "PUMP1");
    ASSERT_NE(o, nullptr);
    // RecordEvent is called here without the alarm data lock; the process must abort with the
    // message AssertHeld prints.
    EXPECT_DEATH(RecordEvent(env, env.Plant(), *o, kEventActive, kStateNormal), "does not hold the lock");
}

}  // namespace
