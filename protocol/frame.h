// The framing shared by the Alarm Source protocol, the client protocol and the redundancy
// link. Byte layout of one packet:
//
//   offset 0  uint32  payload length, not counting these 8 bytes
//   offset 4  uint32  packet type
//   offset 8  payload (length bytes)
//
// both integers little-endian. A length above the link's limit is a framing error, judged
// from the header alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/little_endian.h"

namespace protocol {

constexpr size_t kFrameHeaderSize = 8;

struct Frame {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
    size_t totalSize = 0;  // header + payload: what to drop from the buffer
};

// Incomplete: wait for more bytes. TooLarge: the header announces more than the link
// allows, which is the one framing error; the connection cannot be trusted to line up
// again and is closed.
enum class FrameStatus { Incomplete, Ok, TooLarge };

// Looks at the start of a receive buffer. The length limit is checked from the header
// alone, before anything waits for or allocates the payload.
FrameStatus NextFrame(const uint8_t* data, size_t size, size_t maxPayload, Frame& frame);

// Header and payload of one packet, ready to send.
std::string EncodeFrame(uint32_t type, std::string_view payload);

}  // namespace protocol
