/*
 * Implements the client field reader and builder. Each read goes through Take, which checks the
 * bytes left and advances the cursor; on a short read it marks the reader failed for good. Builder
 * calls append to one payload string and return the builder for chaining, and only String checks
 * the limit.
 */
#include "protocol/client_protocol.h"

#include "protocol/little_endian.h"

namespace protocol {

bool ClientPayloadReader::Take(size_t n, const uint8_t*& start) {
    if (!ok_ || static_cast<size_t>(end_ - at_) < n) {
        ok_ = false;
        return false;
    }
    start = at_;
    at_ += n;
    return true;
}

bool ClientPayloadReader::Int32(int32_t& value) {
    const uint8_t* p;
    if (!Take(4, p)) return false;
    value = GetI32(p);
    return true;
}

bool ClientPayloadReader::UInt16(uint16_t& value) {
    const uint8_t* p;
    if (!Take(2, p)) return false;
    value = GetU16(p);
    return true;
}

bool ClientPayloadReader::String(std::string& value, size_t maxChars) {
    uint16_t count = 0;
    const uint8_t* p;
    if (!UInt16(count) || !Take(count, p)) return false;
    // The whole count is consumed even when the text is cut. A 10-byte string read with maxChars 3
    // keeps 3 bytes and leaves the cursor after all 10.
    value.assign(reinterpret_cast<const char*>(p), count < maxChars ? count : maxChars);
    return true;
}

bool ClientPayloadReader::Bytes32(std::string& value) {
    int32_t count = 0;
    const uint8_t* p;
    if (!Int32(count)) return false;
    // A negative count, down to INT32_MIN, fails the reader rather than becoming a huge size_t.
    if (count < 0) {
        ok_ = false;
        return false;
    }
    if (!Take(static_cast<size_t>(count), p)) return false;
    value.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(count));
    return true;
}

ClientPacketBuilder& ClientPacketBuilder::Int32(int32_t value) {
    AppendU32(payload_, static_cast<uint32_t>(value));
    return *this;
}

ClientPacketBuilder& ClientPacketBuilder::UInt16(uint16_t value) {
    AppendU16(payload_, value);
    return *this;
}

ClientPacketBuilder& ClientPacketBuilder::String(std::string_view text) {
    // Either case writes count 0 and no bytes, so later fields stay in place. For example, with
    // limit 64 and a 4-byte field before it, at most 58 bytes fit (4 + 2 + 58).
    if (text.size() >= 32768 || payload_.size() + 2 + text.size() > limit_) return UInt16(0);
    UInt16(static_cast<uint16_t>(text.size()));
    payload_.append(text);
    return *this;
}

ClientPacketBuilder& ClientPacketBuilder::Bytes32(std::string_view bytes) {
    Int32(static_cast<int32_t>(bytes.size()));
    payload_.append(bytes);
    return *this;
}

ClientPacketBuilder& ClientPacketBuilder::Raw(std::string_view bytes) {
    payload_.append(bytes);
    return *this;
}

}  // namespace protocol
