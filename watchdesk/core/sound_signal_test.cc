/*
 * Tests the sound state machine against a fake player and a fake clock. The play timer is driven
 * by hand, and a play is ended by clearing the fake's playing flag, with or without the end
 * notification.
 */
#include "watchdesk/core/sound_signal.h"

#include <gtest/gtest.h>

#include "tests/support/watchdesk_fakes.h"

namespace watchdesk {
namespace {

using State = SoundSignal::State;

class SoundSignalTest : public ::testing::Test {
protected:
    // One play timer tick, 500 ms after the last.
    void Tick() {
        // The clock moves first, so a repeat's pause can run out on this tick.
        clock_.Advance(500);
        sound_.Tick();
    }
    testing_support::FakeClock clock_;
    testing_support::FakeSoundPlayer player_;
    // Declared after the fakes, so they already exist when it takes references to them.
    SoundSignal sound_{player_, clock_};
};

TEST_F(SoundSignalTest, PlayOnceStartsAtTheNextTickAndEndsIdle) {
    sound_.PlayOnce();
    EXPECT_EQ(sound_.state(), State::OnceRequested);
    EXPECT_EQ(player_.plays, 0);
    Tick();
    EXPECT_EQ(player_.plays, 1);
    EXPECT_EQ(sound_.state(), State::OncePlaying);
    // The fake still reports playing, so this tick neither ends the play nor starts another.
    Tick();
    EXPECT_EQ(sound_.state(), State::OncePlaying);  // still playing
    player_.playing = false;
    sound_.OnFinished();
    EXPECT_EQ(sound_.state(), State::Idle);
    Tick();
    EXPECT_EQ(player_.plays, 1);
}

TEST_F(SoundSignalTest, AnEndSeenOnlyByTheTickCountsToo) {
    sound_.PlayOnce();
    Tick();
    // Only Tick's poll of the player can see this end.
    player_.playing = false;  // no notification came
    Tick();
    EXPECT_EQ(sound_.state(), State::Idle);
}

TEST_F(SoundSignalTest, RepeatWaitsItsPauseAfterEachPlay) {
    sound_.SetPause(1200);
    sound_.Repeat();
    Tick();
    EXPECT_EQ(player_.plays, 1);
    EXPECT_EQ(sound_.state(), State::RepeatPlaying);
    // This is the tick at 1000 ms; the play ends just after it.
    Tick();
    player_.playing = false;
    sound_.OnFinished();  // ends at t = 1000
    EXPECT_EQ(sound_.state(), State::RepeatWaiting);
    Tick();  // 1500: 500 of 1200
    Tick();  // 2000
    EXPECT_EQ(player_.plays, 1);
    Tick();  // 2500: 1500 since the end
    EXPECT_EQ(player_.plays, 2);
    sound_.Off();
    EXPECT_EQ(sound_.state(), State::Idle);
    EXPECT_EQ(player_.stops, 1);  // the running play stops at once
    // After Off the state is Idle, so no tick starts a play again.
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(player_.plays, 2);
}

TEST_F(SoundSignalTest, PlayOnceLeavesARepetitionAlone) {
    sound_.Repeat();
    sound_.PlayOnce();
    EXPECT_EQ(sound_.state(), State::RepeatWaiting);
    Tick();
    // The repetition is now playing, and PlayOnce still leaves it as it is.
    sound_.PlayOnce();
    EXPECT_EQ(sound_.state(), State::RepeatPlaying);
}

TEST_F(SoundSignalTest, AnAlarmDuringAPlayPlaysAgainAfterIt) {
    sound_.PlayOnce();
    Tick();
    // This request waits: Tick returns while playing_ is set, and Finished leaves OnceRequested
    // untouched, so the next tick after the end plays again.
    sound_.PlayOnce();
    Tick();
    EXPECT_EQ(player_.plays, 1);  // the first play still runs
    player_.playing = false;
    sound_.OnFinished();
    EXPECT_EQ(sound_.state(), State::OnceRequested);
    Tick();
    EXPECT_EQ(player_.plays, 2);

    sound_.SetPause(5000);
    sound_.Repeat();  // during a play: the next play follows its end without a pause
    player_.playing = false;
    // Finished does nothing for RepeatWaiting, and Repeat set the next play time to the time of
    // its own call, so the 5000 ms pause does not apply here.
    sound_.OnFinished();
    Tick();
    EXPECT_EQ(player_.plays, 3);
}

TEST_F(SoundSignalTest, LoadsOnlyAnotherNonEmptyFile) {
    sound_.Load("/s/a.wav");
    sound_.Load("/s/a.wav");
    sound_.Load("");
    sound_.Load("/s/b.wav");
    // The repeated path and the empty one never reach the player.
    EXPECT_EQ(player_.loads, (std::vector<std::string>{"/s/a.wav", "/s/b.wav"}));
}

}  // namespace
}  // namespace watchdesk
