// The clock of the running program: the system's monotonic milliseconds.
#pragma once

#include "platform/clock.h"
#include "watchdesk/core/devices.h"

namespace watchdesk {

class SystemClock : public Clock {
public:
    int64_t NowMs() override { return platform::clock::MonotonicMs(); }
};

}  // namespace watchdesk
