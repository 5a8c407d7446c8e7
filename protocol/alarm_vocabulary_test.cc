// The alarm vocabulary: names and the time each event type stamps.

#include "protocol/alarm_vocabulary.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/alarm_block.h"

namespace {

using namespace protocol;

// Spot checks at both ends. kEventNone (-1) and the unused 5 fall to "Unknown", removed has no
// state name, and handle 0x7F000001 shifted right 24 bits gives source index 127.
TEST(AlarmVocabulary, EventTypesAndStatesHaveTheirNames) {
    EXPECT_STREQ(EventTypeName(kEventInActive), "InActive");
    EXPECT_STREQ(EventTypeName(kEventComment), "Comment");
    EXPECT_STREQ(EventTypeName(kEventNone), "Unknown");
    EXPECT_STREQ(EventTypeName(5), "Unknown");
    EXPECT_STREQ(StateName(kStateInactiveUnacked), "State_InActiveUnAcked");
    EXPECT_EQ(StateName(kStateRemoved), nullptr);
    EXPECT_EQ(kCommandRemove, 0x4042);
    EXPECT_EQ(SourceIndexOfHandle(static_cast<int32_t>(0x7F000001)), 127);
}

// A record with every time and millisecond field, each holding a distinct value, so a stamp read
// from the wrong field shows up.
struct Times {
    int64_t InActiveTime = 10, ActiveTime = 20, AckedTime = 30, DisabledTime = 40;
    int32_t InActiveMillisecond = 1, ActiveMillisecond = 2, AckedMillisecond = 3, DisabledMillisecond = 4;
};

TEST(AlarmVocabulary, EachEventStampsItsOwnTimeField) {
    struct Case {
        int32_t type;
        bool known;
        int64_t time;
        int32_t ms;
    };
    // Enable, Comment and None stamp nothing, so each expects known false with zero time and zero
    // millisecond.
    const Case cases[] = {
        {kEventInActive, true, 10, 1}, {kEventActive, true, 20, 2}, {kEventAcked, true, 30, 3},
        {kEventDisable, true, 40, 4},  {kEventEnable, false, 0, 0}, {kEventComment, false, 0, 0},
        {kEventNone, false, 0, 0},
    };
    for (const Case& c : cases) {
        EventStamp s = EventTimeOf(Times{}, c.type);
        EXPECT_EQ(s.known, c.known) << c.type;
        EXPECT_EQ(s.time, c.time) << c.type;
        EXPECT_EQ(s.millisecond, c.ms) << c.type;
    }
}

// StatusBlock has no millisecond for Acked or Disabled, so EventTimeOf takes the branch that
// stamps millisecond 0. The times still come from AckedTime and DisabledTime.
TEST(AlarmVocabulary, AStatusBlockHasNoMillisecondForAckedAndDisabled) {
    StatusBlock s;
    s.AckedTime = 30;
    s.DisabledTime = 40;
    EventStamp acked = EventTimeOf(s, kEventAcked);
    EXPECT_TRUE(acked.known);
    EXPECT_EQ(acked.time, 30);
    EXPECT_EQ(acked.millisecond, 0);
    EXPECT_EQ(EventTimeOf(s, kEventDisable).time, 40);
}

}  // namespace
