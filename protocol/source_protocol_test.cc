// The Alarm Source wire format alone: framing, field reading and command packet building.

#include "protocol/source_protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace {

using namespace protocol;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An 8-byte header on its own: the length, then the type, both little-endian uint32. It lets a
// test claim a payload length without supplying the bytes.
std::string Header(uint32_t length, uint32_t type) {
    std::string out;
    AppendU32(out, length);
    AppendU32(out, type);
    return out;
}

TEST(SourceFraming, APacketIsWholeOnlyOnceItsLastByteArrives) {
    // Built with an explicit size of 10 so the embedded zero bytes stay in: "1\0" (2 bytes),
    // "17\0" (3) and "P101\0" (5).
    const std::string payload("1\0" "17\0" "P101\0", 10);
    const std::string wire = EncodeFrame(SOURCE_PACKET_TYPE_EVENT, payload);
    // Fed byte by byte, the way a source on a slow line delivers it.
    for (size_t have = 0; have < wire.size(); ++have) {
        Frame frame;
        EXPECT_EQ(NextFrame(Bytes(wire), have, kSourceMaxPayload, frame), FrameStatus::Incomplete)
            << have << " bytes";
    }
    Frame frame;
    ASSERT_EQ(NextFrame(Bytes(wire), wire.size(), kSourceMaxPayload, frame), FrameStatus::Ok);
    EXPECT_EQ(frame.type, SOURCE_PACKET_TYPE_EVENT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.payload), frame.payloadSize), payload);
    // totalSize counts the header as well as the payload; the next test steps through a buffer by
    // it.
    EXPECT_EQ(frame.totalSize, wire.size());
}

TEST(SourceFraming, ManyPacketsInOneBufferComeOutInOrder) {
    // Two of these packets carry no payload, so a frame that is only a header must also come out
    // whole.
    const std::vector<std::pair<uint32_t, std::string>> sent = {
        {SOURCE_PACKET_TYPE_KEEPALIVE, ""},
        {SOURCE_PACKET_TYPE_STATUS, std::string("1\0", 2)},
        {SOURCE_PACKET_TYPE_REFRESH_END, ""},
        {SOURCE_PACKET_TYPE_EVENT, std::string(300, 'e')},
    };
    std::string wire;
    for (const auto& [type, payload] : sent) wire += EncodeFrame(type, payload);
    // This trailing header claims 50 payload bytes, but only the 7 of "partial" follow, so after
    // the four whole frames the rest reads as Incomplete.
    wire += Header(50, SOURCE_PACKET_TYPE_EVENT) + "partial";  // the start of the next one

    size_t at = 0;
    for (const auto& [type, payload] : sent) {
        Frame frame;
        ASSERT_EQ(NextFrame(Bytes(wire) + at, wire.size() - at, kSourceMaxPayload, frame), FrameStatus::Ok);
        EXPECT_EQ(frame.type, type);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.payload), frame.payloadSize), payload);
        // Stepping by totalSize lands exactly on the next header.
        at += frame.totalSize;
    }
    Frame frame;
    EXPECT_EQ(NextFrame(Bytes(wire) + at, wire.size() - at, kSourceMaxPayload, frame), FrameStatus::Incomplete);
}

TEST(SourceFraming, TheLengthLimitIsJudgedFromTheHeaderAlone) {
    Frame frame;
    // The largest payload waits for its bytes; one more is refused before any of them come.
    std::string largest = Header(0x1FFF7, SOURCE_PACKET_TYPE_EVENT);
    // 0x1FFF7 is kSourceMaxPayload itself, so the header passes and the frame waits for its bytes.
    // Once they all arrive, the total is 0x1FFF7 + 8 = 131071, one less than kSourceReceiveBuffer.
    EXPECT_EQ(NextFrame(Bytes(largest), largest.size(), kSourceMaxPayload, frame), FrameStatus::Incomplete);
    largest.append(0x1FFF7, 'x');
    ASSERT_EQ(NextFrame(Bytes(largest), largest.size(), kSourceMaxPayload, frame), FrameStatus::Ok);
    EXPECT_EQ(frame.payloadSize, 0x1FFF7u);
    EXPECT_EQ(frame.totalSize, kSourceReceiveBuffer - 1);

    // 0x1FFF8 is one above the limit, and 0xFFFFFFFF is the largest length a header can hold. Both
    // are refused from the 8 header bytes alone.
    for (uint32_t length : {0x1FFF8u, 0xFFFFFFFFu}) {
        std::string header = Header(length, SOURCE_PACKET_TYPE_EVENT);
        EXPECT_EQ(NextFrame(Bytes(header), header.size(), kSourceMaxPayload, frame), FrameStatus::TooLarge)
            << std::hex << length;
    }
}

// One field as it arrives, read as a signed number, an unsigned number and a text.
struct FieldCase {
    // Each case gives what the field leaves in an int32 that held kOldSigned, a uint32 that held
    // kOldUnsigned and a string that held kOldText. One of those old values as a result means the
    // target was left untouched.
    const char* what;
    bool present;
    std::string field;
    int32_t asSigned;
    uint32_t asUnsigned;
    std::string asText;
};

// No case parses to 77 or 88, so an untouched target can be told apart from one that was written.
constexpr int32_t kOldSigned = 77;
constexpr uint32_t kOldUnsigned = 88;
const char* const kOldText = "old";

TEST(SourceFields, EachFieldIsReadByTheLenientRules) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // The limit cases trace the clamps. "2147483648" is int32 max for a signed field but exactly
    // 0x80000000 for an unsigned one. "-2147483649" clamps to int32 min in both, which read as
    // unsigned is 0x80000000.
    const FieldCase cases[] = {
        {"missing field", false, "", kOldSigned, kOldUnsigned, kOldText},
        {"empty field", true, "", kOldSigned, kOldUnsigned, kOldText},
        {"null", true, "null", kOldSigned, kOldUnsigned, ""},
        {"NULL", true, "NULL", kOldSigned, kOldUnsigned, ""},
        {"nUlL", true, "nUlL", kOldSigned, kOldUnsigned, ""},
        {"plain", true, "12290", 12290, 12290, "12290"},
        {"leading blanks", true, "  42", 42, 42, "  42"},
        {"plus sign", true, "+7", 7, 7, "+7"},
        {"minus into unsigned is two's complement", true, "-1", -1, 0xFFFFFFFFu, "-1"},
        {"trailing garbage", true, "12ab", 12, 12, "12ab"},
        {"no digits", true, "abc", 0, 0, "abc"},
        {"sign alone", true, "-", 0, 0, "-"},
        {"many leading zeros", true, "0000000000000000000000000012", 12, 12, "0000000000000000000000000012"},
        {"int32 max + 1", true, "2147483648", kMax, 0x80000000u, "2147483648"},
        {"uint32 max", true, "4294967295", kMax, 0xFFFFFFFFu, "4294967295"},
        {"uint32 max + 1", true, "4294967296", kMax, 0xFFFFFFFFu, "4294967296"},
        {"int32 min", true, "-2147483648", kMin, 0x80000000u, "-2147483648"},
        {"below int32 min", true, "-2147483649", kMin, 0x80000000u, "-2147483649"},
        {"huge", true, "123456789012345678901234567890", kMax, 0xFFFFFFFFu,
         "123456789012345678901234567890"},
        {"huge negative", true, "-123456789012345678901234567890", kMin, 0x80000000u,
         "-123456789012345678901234567890"},
    };
    for (const FieldCase& c : cases) {
        // A missing field is an empty payload, so Next finds nothing; an empty field is a lone
        // zero byte.
        std::string payload = c.present ? c.field + '\0' : "";
        {
            // Each reading gets a fresh reader, because each one consumes the only field.
            SourceFieldReader r(Bytes(payload), payload.size());
            int32_t value = kOldSigned;
            r.Signed(value);
            EXPECT_EQ(value, c.asSigned) << c.what;
        }
        {
            SourceFieldReader r(Bytes(payload), payload.size());
            uint32_t value = kOldUnsigned;
            r.Unsigned(value);
            EXPECT_EQ(value, c.asUnsigned) << c.what;
        }
        {
            SourceFieldReader r(Bytes(payload), payload.size());
            std::string text = kOldText;
            // 79 exceeds every case's length, so no text here is cut; only the missing, empty and
            // "null" cases differ from the field itself.
            r.Text(text, 79);
            EXPECT_EQ(text, c.asText) << c.what;
        }
    }
}

TEST(SourceFields, TextsAreCutToTheirFieldAndTheNextFieldStillLinesUp) {
    // Three terminated fields follow one another, then "15" with no zero byte after it.
    const std::string payload = std::string(100, 'T') + '\0' + "abcdefghij" + '\0' + "xy" + '\0' +
                                "15";  // the last field runs to the payload's end
    SourceFieldReader r(Bytes(payload), payload.size());
    std::string tag;
    // The reader moves past all 100 bytes even though only 79 are kept, so the next read starts at
    // "abcdefghij".
    r.Text(tag, 79);
    EXPECT_EQ(tag, std::string(79, 'T'));

    char fixed[8];
    // An 8-byte array keeps 7 characters and the terminator; "hij" is dropped.
    r.Text(fixed);
    EXPECT_EQ(std::string(fixed, sizeof fixed), std::string("abcdefg\0", 8));
    // A shorter text leaves nothing of the longer one behind it.
    r.Text(fixed);
    EXPECT_EQ(std::string(fixed, sizeof fixed), std::string("xy\0\0\0\0\0\0", 8));

    int32_t last = 0;
    // The unterminated last field still reads as 15. After it the payload has ended, so the next
    // read leaves 5 as it was.
    r.Signed(last);
    EXPECT_EQ(last, 15);
    int32_t beyond = 5;
    r.Signed(beyond);
    EXPECT_EQ(beyond, 5);
}

// Sources send "null" for a text they want emptied; every fixed-size text of an alarm
// object is read this way, so the sanitizer build must survive it.
TEST(SourceFields, NullEmptiesAFixedTextWithoutTouchingAMissingBuffer) {
    // Nine bytes: "null" with its terminator, then "NULL" running to the payload's end.
    const std::string payload("null\0NULL", 9);
    SourceFieldReader r(Bytes(payload), payload.size());
    for (int i = 0; i < 2; ++i) {
        char fixed[8] = "oldtext";
        // Both spellings clear all 8 bytes, the old text's terminator included.
        r.Text(fixed);
        EXPECT_EQ(std::string(fixed, sizeof fixed), std::string(8, '\0')) << i;
    }
}

TEST(SourceFields, Low32ReplacesOnlyTheLowHalfOfATime) {
    struct Case {
        const char* what;
        int64_t before;
        std::string payload;
        int64_t after;
    };
    // "-1" read as unsigned puts 0xFFFFFFFF in the low half. A time of -1 has all its high bits
    // set and keeps them. An empty field, "NULL" and a missing field change nothing.
    const Case cases[] = {
        {"small value", 0x0000000700000009, std::string("10\0", 3), 0x000000070000000A},
        {"all ones", 0x0000000700000009, std::string("-1\0", 3), 0x00000007FFFFFFFF},
        {"high bits of a negative time stay", -1, std::string("5\0", 2),
         static_cast<int64_t>(0xFFFFFFFF00000005ull)},
        {"empty field", 0x0000000700000009, std::string("\0", 1), 0x0000000700000009},
        {"null", 0x0000000700000009, std::string("NULL\0", 5), 0x0000000700000009},
        {"missing field", 0x0000000700000009, "", 0x0000000700000009},
    };
    for (const Case& c : cases) {
        SourceFieldReader r(Bytes(c.payload), c.payload.size());
        int64_t value = c.before;
        r.Low32(value);
        EXPECT_EQ(value, c.after) << c.what;
    }
}

// Splits a payload at its zero bytes. A last field with no zero byte counts as a failure, since
// every field the builder writes ends with one.
std::vector<std::string> Split(const std::string& payload) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < payload.size()) {
        size_t zero = payload.find('\0', at);
        EXPECT_NE(zero, std::string::npos) << "every field ends with its zero byte";
        if (zero == std::string::npos) break;
        fields.push_back(payload.substr(at, zero - at));
        at = zero + 1;
    }
    return fields;
}

TEST(SourcePacketBuilder, NumbersAreDecimalAndTextsEndAtAnEmbeddedZero) {
    SourcePacketBuilder packet;
    // 18 bytes in all: "4294967295" and its zero (11), "-1" and its zero (3), "us" and its zero
    // (3), with everything after the embedded zero dropped, and the empty text as a lone zero (1).
    packet.Unsigned(0xFFFFFFFFu).Signed(-1).Text(std::string("us\0er", 6)).Text("");
    EXPECT_EQ(packet.Payload(), std::string("4294967295\0-1\0us\0\0", 18));
}

TEST(SourcePacketBuilder, ATextThatDoesNotFitIsShortenedAndRoomIsKeptForWhatFollows) {
    const std::string end = "4294967295";
    SourcePacketBuilder packet;
    // Reserving end.size() + 1 = 11 bytes keeps room for the final field and its zero. The long
    // text gets 20480 - 3 - 4 - 11 - 1 = 20461 bytes, and the payload ends at exactly 20480.
    packet.Unsigned(17).Text("Tag")
        .Text(std::string(kSourceCommandLimit * 2, 'c'), end.size() + 1)
        .Text(end);
    const std::string& payload = packet.Payload();
    EXPECT_EQ(payload.size(), kSourceCommandLimit);
    auto fields = Split(payload);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], "Tag");
    EXPECT_EQ(fields[2], std::string(kSourceCommandLimit - 3 - 4 - 11 - 1, 'c'));
    EXPECT_EQ(fields[3], end);

    // Without anything reserved the text fills the packet to its last byte.
    SourcePacketBuilder full;
    // With nothing reserved, room is 20480 - 0 - 0 - 1 = 20479 x's, and the zero becomes the
    // 20480th byte.
    full.Text(std::string(kSourceCommandLimit + 5, 'x'));
    EXPECT_EQ(full.Payload().size(), kSourceCommandLimit);
    EXPECT_EQ(full.Payload().back(), '\0');
}

}  // namespace
