// Free TCP ports for a server whose configuration names its ports.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/socket.h"

namespace testing_support {

// count ports free at the moment of asking: all are held open together so none repeats.
inline std::vector<uint16_t> FreePorts(int count) {
    std::vector<platform::net::Socket> held;
    std::vector<uint16_t> numbers;
    for (int i = 0; i < count; ++i) {
        held.push_back(platform::net::Listen(0));
        numbers.push_back(platform::net::LocalPort(held.back()));
    }
    return numbers;
}

}  // namespace testing_support
