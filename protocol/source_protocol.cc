/*
 * Implements the source protocol's lenient field reading and its bounded packet building.
 * SourceFieldReader walks the payload one zero-terminated field at a time with Next. Its typed
 * readers combine Next with ParseSourceNumber or the text rules, and they change their target only
 * when the field yields a value. SourcePacketBuilder appends fields while keeping the payload
 * within kSourceCommandLimit bytes; its Unsigned and Signed go through Text as decimal strings.
 */
#include "protocol/source_protocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/text.h"

namespace protocol {

bool SourceFieldReader::Next(std::string_view& field) {
    if (at_ >= end_) return false;
    // A field ends at the next zero byte, which is consumed; without one, the field runs to the
    // payload's end. A payload ending in a zero byte therefore has no extra empty field after it,
    // while "a\0\0" yields "a" and then one empty field.
    const char* zero = static_cast<const char*>(std::memchr(at_, '\0', static_cast<size_t>(end_ - at_)));
    const char* stop = zero != nullptr ? zero : end_;
    field = std::string_view(at_, static_cast<size_t>(stop - at_));
    at_ = zero != nullptr ? zero + 1 : end_;
    return true;
}

bool ParseSourceNumber(std::string_view text, uint32_t& bits, bool isSigned) {
    if (text.empty() || platform::text::EqualsNoCase(text, "null")) return false;
    // Spaces and tabs are skipped, then one sign. Digits run to the first non-digit, and a text
    // with no digits (such as "abc" or "-") still counts as a number and yields 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // 64 bits hold any run of digits once clamped at the first value beyond 32 bits.
    constexpr int64_t kCap = int64_t{1} << 33;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the cap of 2^33 is reached, magnitude * 10 + 9 stays far inside int64, and anything
        // above 32 bits ends at the same clamp below. So "000...012" still gives 12, and thirty
        // digits just stay at the cap.
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (isSigned) {
        // Signed: "4294967296" clamps to 2147483647, and "-2147483649" clamps to -2147483648.
        value = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
        bits = static_cast<uint32_t>(static_cast<int32_t>(value));
    } else {
        // A negative text gives its two's complement, as sources have always relied on.
        value = std::clamp<int64_t>(value, -int64_t{0x80000000}, 0xFFFFFFFF);
        // Unsigned: values from -2^31 to 2^32 - 1 keep their low 32 bits, so "-1" gives 0xFFFFFFFF
        // and "2147483648" gives 0x80000000. Anything outside that range is first clamped to the
        // nearer end.
        bits = static_cast<uint32_t>(value);
    }
    return true;
}

void SourceFieldReader::Signed(int32_t& value) {
    std::string_view field;
    uint32_t bits;
    if (Next(field) && ParseSourceNumber(field, bits, true)) value = static_cast<int32_t>(bits);
}

void SourceFieldReader::Unsigned(uint32_t& value) {
    std::string_view field;
    uint32_t bits;
    if (Next(field) && ParseSourceNumber(field, bits, false)) value = bits;
}

void SourceFieldReader::Low32(int64_t& value) {
    std::string_view field;
    uint32_t bits;
    if (Next(field) && ParseSourceNumber(field, bits, false)) {
        // Keeps the stored time's high half and puts the field's 32 bits below it:
        // 0x0000000700000009 with "10" becomes 0x000000070000000A.
        value = static_cast<int64_t>((static_cast<uint64_t>(value) & 0xFFFFFFFF00000000ull) | bits);
    }
}

void SourceFieldReader::Text(char* target, size_t targetSize) {
    std::string_view field;
    if (!Next(field) || field.empty()) return;
    if (platform::text::EqualsNoCase(field, "null")) field = {};
    // At most targetSize - 1 bytes are copied, which always leaves room for a terminator. The
    // memset then zeroes the rest, so nothing of a longer earlier text remains. For "null", n is 0
    // and the copy from the empty view is skipped.
    size_t n = std::min(field.size(), targetSize - 1);
    if (n > 0) std::memcpy(target, field.data(), n);
    std::memset(target + n, 0, targetSize - n);
}

void SourceFieldReader::Text(std::string& target, size_t maxChars) {
    std::string_view field;
    if (!Next(field) || field.empty()) return;
    if (platform::text::EqualsNoCase(field, "null")) field = {};
    // Only the first maxChars bytes are kept; the reader has already moved past the whole field,
    // so the next field still lines up.
    target.assign(field.substr(0, maxChars));
}

SourcePacketBuilder& SourcePacketBuilder::Text(std::string_view text, size_t reserveAfter) {
    text = text.substr(0, text.find('\0'));
    // When the reserve leaves no byte even for the terminator, the field is not appended at all.
    if (payload_.size() + reserveAfter >= kSourceCommandLimit) return *this;
    // Room for the text once its terminator and the reserve are counted. With 7 bytes already
    // written and 11 reserved, that is 20480 - 7 - 11 - 1 = 20461 bytes.
    size_t room = kSourceCommandLimit - payload_.size() - reserveAfter - 1;
    payload_.append(text.substr(0, room));
    payload_.push_back('\0');
    return *this;
}

SourcePacketBuilder& SourcePacketBuilder::Unsigned(uint32_t value) {
    return Text(std::to_string(value));
}

SourcePacketBuilder& SourcePacketBuilder::Signed(int32_t value) {
    return Text(std::to_string(value));
}

}  // namespace protocol
