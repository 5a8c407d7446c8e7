/*
 * Runs AlarmRelay against a fake clock and a fake relay port, moving time forward in 500 ms steps.
 */
#include "watchdesk/core/alarm_relay.h"

#include <gtest/gtest.h>

#include "tests/support/watchdesk_fakes.h"

namespace watchdesk {
namespace {

class AlarmRelayTest : public ::testing::Test {
protected:
    // Ticks after every 500 ms step and rounds ms up to whole steps, so a deadline between two
    // ticks is met at the next one.
    void TickFor(int ms) {
        for (int t = 0; t < ms; t += 500) {
            clock_.Advance(500);
            relay_.Tick();
        }
    }
    testing_support::FakeClock clock_;
    testing_support::FakeRelayPort port_;
    AlarmRelay relay_{port_, clock_};
};

TEST_F(AlarmRelayTest, StaysOnForItsTimeAtLeast) {
    relay_.Configure("/dev/ttyS2", 2000);
    relay_.SwitchOn();
    EXPECT_TRUE(port_.on);
    EXPECT_EQ(port_.device, "/dev/ttyS2");
    TickFor(1500);
    EXPECT_TRUE(port_.on);
    // The fourth tick reaches 2000 exactly; Tick compares with >=, so the relay switches off
    // there.
    TickFor(500);
    EXPECT_FALSE(port_.on);
    EXPECT_FALSE(relay_.IsOn());
}

TEST_F(AlarmRelayTest, ANewAlarmStartsTheTimeAgain) {
    relay_.Configure("/dev/ttyS0", 2000);
    relay_.SwitchOn();
    TickFor(1500);
    // Switching on again at 1500 moves the deadline to 3500, so the relay is still on at 3000.
    relay_.SwitchOn();
    TickFor(1500);
    EXPECT_TRUE(port_.on);
    TickFor(500);
    EXPECT_FALSE(port_.on);
}

TEST_F(AlarmRelayTest, WithoutTimeItWaitsForTheOperator) {
    relay_.Configure("/dev/ttyS0", 0);
    EXPECT_TRUE(relay_.StaysOn());
    relay_.SwitchOn();
    TickFor(600'000);
    EXPECT_TRUE(port_.on);
    relay_.SwitchOff();
    EXPECT_FALSE(port_.on);
}

TEST_F(AlarmRelayTest, WithoutDeviceThereIsNoRelay) {
    relay_.Configure("", 2000);
    relay_.SwitchOn();
    EXPECT_EQ(port_.switchedOn, 0);
    EXPECT_FALSE(relay_.IsOn());
}

}  // namespace
}  // namespace watchdesk
