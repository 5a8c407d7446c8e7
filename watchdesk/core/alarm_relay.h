// The alarm relay: switched on by an alarm of its category, off again when its time has
// run out or when the operator switches it off. With no time (0) it stays on until the
// operator does.
//
// The time runs on the clock, checked at every play timer tick, whatever the sound does
// meanwhile; each new alarm starts it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "watchdesk/core/devices.h"

namespace watchdesk {

class AlarmRelay {
public:
    AlarmRelay(RelayPort& port, Clock& clock) : port_(port), clock_(clock) {}

    // device empty = no relay. onMs 0 = on until SwitchOff.
    void Configure(std::string device, int onMs);
    bool Configured() const { return !device_.empty(); }
    // Whether the operator has to switch it off (there is no time).
    bool StaysOn() const { return onMs_ == 0; }

    void SwitchOn();
    void SwitchOff();
    void Tick();

    bool IsOn() const { return on_; }

private:
    RelayPort& port_;
    Clock& clock_;
    std::string device_;
    int onMs_ = 0;
    bool on_ = false;
    std::optional<int64_t> offAtMs_;
};

}  // namespace watchdesk
