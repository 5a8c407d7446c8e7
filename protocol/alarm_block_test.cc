// The object and status blocks: what is encoded is decoded as it was, and no damaged
// payload is read past its end or half-applied.

#include "protocol/alarm_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace protocol;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

ObjectBlock SampleBlock() {
    ObjectBlock b;
    // Set in both a high byte and the low byte, so any mistake in byte order changes the decoded
    // value.
    b.Handle = (3 << 24) | 17;
    b.Version = 1005;
    b.Tag = "L1.WW_P101_FLT";
    b.Name = "P101";
    b.Description = "Pump 101 fault \xE5\xE4\xF6";  // Windows-1252 bytes pass untouched
    b.SmallComment = "checked";
    b.Help = "call the shift";
    b.SumState = "FLT";
    b.Area = 12;
    // Negative and all-ones values check that the sign survives the 32-bit round trip.
    b.Category = -2;
    b.Privilege = 7;
    b.SCADAHandle = -1;
    for (int i = 0; i < 8; ++i) b.Custom[i] = "custom" + std::to_string(i + 1);
    b.PagingGrp = "night";
    StatusBlock& s = b.Status;
    s.ActiveTime = 1700000000;
    s.InActiveTime = -5;
    s.AckedTime = 1700000100;
    s.DisabledTime = 0;
    s.DisabledExpireTime = 1700003600;
    s.LastAckedBy = "operator";
    // An empty string checks a zero-length count.
    s.LastDisabledBy = "";
    s.RepeatedSinceLastAck = 4;
    s.State = 2;
    s.ActiveMillisecond = 999;
    s.InActiveMillisecond = 1;
    s.Paging = 1;
    s.LastEventTime = 1700000100;
    s.LastEventMillisecond = 0;
    return b;
}

TEST(AlarmBlock, AnObjectBlockRoundTrips) {
    ObjectBlock in = SampleBlock();
    std::string payload = EncodeAlarmPacket(in);
    ObjectBlock out;
    ASSERT_TRUE(DecodeAlarmPacket(Bytes(payload), payload.size(), out));
    EXPECT_EQ(out, in);
}

TEST(AlarmBlock, AStatusPacketRoundTrips) {
    StatusBlock in = SampleBlock().Status;
    std::string payload = EncodeAlarmStatusPacket(-123, in);
    int32_t handle = 0;
    StatusBlock out;
    ASSERT_TRUE(DecodeAlarmStatusPacket(Bytes(payload), payload.size(), handle, out));
    EXPECT_EQ(handle, -123);
    EXPECT_EQ(out, in);
}

TEST(AlarmBlock, TheFieldsLieInTheOrderOfTheByteMap) {
    ObjectBlock b;
    b.Handle = 0x01020304;
    b.Tag = "T";
    b.Status.State = 4096;
    std::string p = EncodeAlarmPacket(b);
    // handle, Version, Tag (count 1 + 'T'), then 5 empty strings, 4 int32, 8 + 1 empty
    // strings, then the status block: 5 int32, 2 empty strings, 7 int32.
    ASSERT_EQ(p.size(), 4u + 4u + 3u + 5 * 2u + 4 * 4u + 9 * 2u + 5 * 4u + 2 * 2u + 7 * 4u);
    // The handle 0x01020304 lies as 04 03 02 01, least significant byte first.
    EXPECT_EQ(p.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    // After the 8 bytes of handle and Version, the tag's count 1 takes two bytes, low first, then
    // the 'T'.
    EXPECT_EQ(p.substr(8, 3), std::string("\x01\x00T", 3));
    // After State come ActiveMillisecond, InActiveMillisecond, Paging, LastEventTime and
    // LastEventMillisecond, five int32, so State starts six int32 before the end; 4096 = 0x1000
    // lies as 00 10 00 00.
    size_t state = p.size() - 6 * 4;  // State, then five int32 more
    EXPECT_EQ(p.substr(state, 4), std::string("\x00\x10\x00\x00", 4));
}

TEST(AlarmBlock, EveryCutShortPayloadIsRefusedAndLeavesTheTargetAlone) {
    std::string payload = EncodeAlarmPacket(SampleBlock());
    // Every prefix shorter than the full payload, including the empty one, must be refused, and
    // the Tag set beforehand proves nothing was partly written.
    for (size_t n = 0; n < payload.size(); ++n) {
        ObjectBlock out;
        out.Tag = "untouched";
        ASSERT_FALSE(DecodeAlarmPacket(Bytes(payload), n, out)) << n;
        EXPECT_EQ(out.Tag, "untouched");
    }
    std::string status = EncodeAlarmStatusPacket(7, SampleBlock().Status);
    for (size_t n = 0; n < status.size(); ++n) {
        int32_t handle = -1;
        StatusBlock out;
        ASSERT_FALSE(DecodeAlarmStatusPacket(Bytes(status), n, handle, out)) << n;
        EXPECT_EQ(handle, -1);
    }
}

TEST(AlarmBlock, AStringCountThatRunsPastTheEndIsRefused) {
    std::string payload = EncodeAlarmPacket(SampleBlock());
    // Bytes 8 and 9 are the tag's count; 0x7FFF = 32767 runs far past the end of the payload.
    payload[8] = '\xFF';  // the tag's count, low byte
    payload[9] = '\x7F';
    ObjectBlock out;
    EXPECT_FALSE(DecodeAlarmPacket(Bytes(payload), payload.size(), out));
}

// A record with the server's field shapes: fixed text fields and 64-bit times.
struct WideRecord {
    int32_t Version = 9;
    char Name[8] = "pump";
    char Description[8] = {};
    char SmallComment[8] = {};
    char Help[8] = {};
    char SumState[8] = {};
    int32_t Area = 1, Category = 2, Privilege = 3;
    // All ones as unsigned, which the encoder's cast turns into -1 on the wire.
    uint32_t SCADAHandle = 0xFFFFFFFF;
    // Zero-filled fixed fields give empty strings, since strnlen stops at the first zero byte.
    char Custom[8][4] = {};
    char PagingGrp[4] = "pg";
    // 2^32 + 5 keeps only its low 32 bits, 5; -1 is all ones and stays -1.
    int64_t ActiveTime = (int64_t{1} << 32) + 5, InActiveTime = -1, AckedTime = 0;
    // 3 << 32 has nothing in its low 32 bits, so it arrives as 0.
    int64_t DisabledTime = 0, DisabledExpireTime = 0, LastEventTime = int64_t{3} << 32;
    char LastAckedBy[8] = "me";
    char LastDisabledBy[8] = {};
    int32_t RepeatedSinceLastAck = 0, State = 1, ActiveMillisecond = 2, InActiveMillisecond = 3;
    int32_t Paging = 0, LastEventMillisecond = 4;
};

TEST(AlarmBlock, ARecordWithFixedTextsAnd64BitTimesEncodesAsTheStructDoes) {
    WideRecord w;
    ClientPacketBuilder b(kAlarmPacketBuffer);
    // The record has no Tag field; the shown tag is passed separately, as the server does with its
    // prefix.
    AppendObjectFields(b, 42, "X.pump", w);
    AppendStatusBlock(b, w);
    ObjectBlock out;
    // Decoding with the plain-struct decoder shows that the wide record produces the same byte
    // layout.
    ASSERT_TRUE(DecodeAlarmPacket(Bytes(b.Payload()), b.Payload().size(), out));
    EXPECT_EQ(out.Handle, 42);
    EXPECT_EQ(out.Tag, "X.pump");
    EXPECT_EQ(out.Name, "pump");
    EXPECT_EQ(out.SCADAHandle, -1);
    EXPECT_EQ(out.PagingGrp, "pg");
    EXPECT_EQ(out.Status.ActiveTime, 5);  // the low 32 bits
    EXPECT_EQ(out.Status.InActiveTime, -1);
    EXPECT_EQ(out.Status.LastEventTime, 0);
    EXPECT_EQ(out.Status.LastAckedBy, "me");
    EXPECT_EQ(out.Status.LastEventMillisecond, 4);
}

}  // namespace
