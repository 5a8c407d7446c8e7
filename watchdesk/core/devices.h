// The devices Watchdesk drives, and its clock, as small interfaces so the core runs and is
// tested without hardware, sound or real time.
#pragma once

#include <cstdint>
#include <string>

namespace watchdesk {

// The alarm relay hangs on a serial port's DTR line: on while the port is open.
// Failures are the port's own business; the relay then simply does not act.
class RelayPort {
public:
    virtual ~RelayPort() = default;
    // Opens the device (if it is not open yet) and raises DTR.
    virtual void SwitchOn(const std::string& device) = 0;
    // Drops DTR and closes the port; harmless when it is closed.
    virtual void SwitchOff() = 0;
};

// Plays one wave file at a time. Failures are ignored: the sound then simply does not play.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Makes path the file that Play plays (stopping what plays now).
    virtual void Load(const std::string& path) = 0;
    // Plays the loaded file from its start; the player reports the end through
    // WatchdeskCore::OnSoundFinished (or IsPlaying turning false).
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // The system's short warning sound.
    virtual void Beep() = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual int64_t NowMs() = 0;
};

}  // namespace watchdesk
