/*
 * Splits one frame off the front of a receive buffer and builds frames for sending. The 8-byte
 * header holds a little-endian length, then the type.
 */
#include "protocol/frame.h"

namespace protocol {

FrameStatus NextFrame(const uint8_t* data, size_t size, size_t maxPayload, Frame& frame) {
    if (size < kFrameHeaderSize) return FrameStatus::Incomplete;
    uint32_t length = GetU32(data);
    // The limit is checked before waiting for the body, so a huge announced length is refused at
    // once.
    if (length > maxPayload) return FrameStatus::TooLarge;
    if (size - kFrameHeaderSize < length) return FrameStatus::Incomplete;
    frame.type = GetU32(data + 4);
    frame.payload = data + kFrameHeaderSize;
    frame.payloadSize = length;
    frame.totalSize = kFrameHeaderSize + length;
    return FrameStatus::Ok;
}

std::string EncodeFrame(uint32_t type, std::string_view payload) {
    std::string out;
    out.reserve(kFrameHeaderSize + payload.size());
    AppendU32(out, static_cast<uint32_t>(payload.size()));
    AppendU32(out, type);
    out.append(payload);
    return out;
}

}  // namespace protocol
