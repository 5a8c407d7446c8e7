/*
 * Switches the RelayPort on with an optional deadline taken from the injected Clock. Tick switches
 * it off once that deadline is reached, and SwitchOff clears the deadline.
 */
#include "watchdesk/core/alarm_relay.h"

namespace watchdesk {

void AlarmRelay::Configure(std::string device, int onMs) {
    device_ = std::move(device);
    onMs_ = onMs;
}

void AlarmRelay::SwitchOn() {
    if (!Configured()) return;
    port_.SwitchOn(device_);
    on_ = true;
    if (onMs_ > 0) offAtMs_ = clock_.NowMs() + onMs_;
}

void AlarmRelay::SwitchOff() {
    port_.SwitchOff();
    on_ = false;
    offAtMs_.reset();
}

void AlarmRelay::Tick() {
    if (offAtMs_ && clock_.NowMs() >= *offAtMs_) SwitchOff();
}

}  // namespace watchdesk
