/*
 * Alarm sound state machine: PlayOnce, Repeat and Off only set the state, and Tick, run by the
 * play timer, starts the plays. The end of a play is seen either by OnFinished or by Tick polling
 * the player, and both go through Finished to pick the next state.
 */
#include "watchdesk/core/sound_signal.h"

namespace watchdesk {

void SoundSignal::Load(const std::string& path) {
    if (path.empty() || path == loaded_) return;
    loaded_ = path;
    player_.Load(path);
}

void SoundSignal::PlayOnce() {
    if (state_ != State::RepeatWaiting && state_ != State::RepeatPlaying) state_ = State::OnceRequested;
}

void SoundSignal::Repeat() {
    state_ = State::RepeatWaiting;
    nextPlayMs_ = clock_.NowMs();
}

void SoundSignal::Off() {
    state_ = State::Idle;
    if (playing_) {
        player_.Stop();
        playing_ = false;
    }
}

void SoundSignal::Tick() {
    if (playing_ && !player_.IsPlaying()) Finished();
    if (state_ == State::Idle && playing_) Off();
    if (state_ != State::OnceRequested && state_ != State::RepeatWaiting) return;
    if (playing_) return;
    // Example: with a 1200 ms pause and a play that ended at 1000, nextPlayMs_ is 2200, so the
    // ticks at 1500 and 2000 wait and the tick at 2500 plays.
    if (state_ == State::RepeatWaiting && clock_.NowMs() < nextPlayMs_) return;
    playing_ = true;
    state_ = state_ == State::OnceRequested ? State::OncePlaying : State::RepeatPlaying;
    player_.Play();
}

void SoundSignal::OnFinished() {
    // This check keeps an end that Tick has already seen from being handled a second time.
    if (playing_) Finished();
}

void SoundSignal::Finished() {
    playing_ = false;
    if (state_ == State::OncePlaying) {
        state_ = State::Idle;
    } else if (state_ == State::RepeatPlaying) {
        state_ = State::RepeatWaiting;
        // The pause counts from the end of the play, not from its start.
        nextPlayMs_ = clock_.NowMs() + pauseMs_;
    }
}

}  // namespace watchdesk
