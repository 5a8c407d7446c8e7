// The alarm sound: one play of a wave file, or plays repeated with a pause between them,
// until the operator switches the sound off. Driven by the play timer (Tick, every 500 ms)
// and by the player's end-of-play notification.
//
//   Idle ──alarm (play once)──▶ OnceRequested ──tick──▶ OncePlaying ──end──▶ Idle
//   any ──alarm (repeat)──▶ RepeatWaiting ──pause over, tick──▶ RepeatPlaying ──end──┐
//                                 ▲──────────────────────────────────────────────────┘
//   Off: back to Idle, a running play stopped.
//
// A play-once alarm during a repetition leaves the repetition as it is.
#pragma once

#include <cstdint>
#include <string>

#include "watchdesk/core/devices.h"

namespace watchdesk {

class SoundSignal {
public:
    enum class State { Idle = 0, OnceRequested = 1, OncePlaying = 2, RepeatWaiting = 3, RepeatPlaying = 4 };

    SoundSignal(SoundPlayer& player, Clock& clock) : player_(player), clock_(clock) {}

    // Makes path the file of the next play, unless it is that already or empty.
    void Load(const std::string& path);
    void Beep() { player_.Beep(); }
    void PlayOnce();
    // The pause between repeated plays: that of the category that sounded last.
    void SetPause(int pauseMs) { pauseMs_ = pauseMs; }
    // Plays at the next tick, then again each time the pause has passed after a play ended.
    void Repeat();
    void Off();

    void Tick();
    void OnFinished();

    State state() const { return state_; }
    bool IsOn() const { return state_ != State::Idle; }

private:
    void Finished();

    SoundPlayer& player_;
    Clock& clock_;
    State state_ = State::Idle;
    bool playing_ = false;    // a play was started and has not ended yet
    std::string loaded_;
    int pauseMs_ = 0;         // of the category that sounded last
    int64_t nextPlayMs_ = 0;  // when repeating: no play before this
};

}  // namespace watchdesk
