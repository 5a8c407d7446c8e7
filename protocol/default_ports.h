// The ports Klaxora ships with. The shipped Heraldon.ini opens them, and every client and
// tool that is told no port uses them, so that an installation works without editing a port.
// (A server's own default for the client and feed ports stays 0, none: the file opens them.)
#pragma once

#include <cstdint>

namespace protocol {

constexpr uint16_t kDefaultSourcePort = 49876;  // AlarmSourcePort
constexpr uint16_t kDefaultClientPort = 49877;  // ClientListenPort; the controls' ServerPort
constexpr uint16_t kDefaultFeedPort = 49878;    // TesselListenPort

}  // namespace protocol
