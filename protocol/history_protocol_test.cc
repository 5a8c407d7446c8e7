/*
 * Checks the history and statistics request and answer codecs in three ways: exact byte layouts
 * written out as hex, encode and decode round trips, and payloads cut short, which every decoder
 * must refuse. The statistics answer is assembled field by field with ClientPacketBuilder, so
 * EncodeStatistics is held to that same byte sequence. Bytes and Hex only adapt strings, for the
 * decoders and for readable comparisons.
 */
#include "protocol/history_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/client_protocol.h"

namespace protocol {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Two lowercase hex digits per byte, high nibble first, so the expected strings below read byte by
// byte in wire order.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(HistoryProtocol, RequestsHaveTheWireLayout) {
    // Each int32 goes low byte first, so from 0x01020304 becomes 04030201 and -1 becomes ffffffff.
    // A string is a 16-bit little-endian length followed by its bytes: "P1" is 0200 5031, the
    // empty area filter is just 0000, and "A" in the statistics request is 0100 41.
    HistoryRequest history{2, -1, "P1", "", -1, 0x01020304, 0};
    EXPECT_EQ(Hex(EncodeHistoryRequest(history)),
              "02000000" "ffffffff" "0200" "5031" "0000" "ffffffff" "04030201" "00000000");
    StatisticsRequest stats{-1, 0x01000007, "", "A"};
    EXPECT_EQ(Hex(EncodeStatisticsRequest(stats)), "ffffffff" "07000001" "0000" "010041");
}

TEST(HistoryProtocol, RequestsRoundTripAndTruncatedOnesFail) {
    // The 300-byte tag filter exceeds kRequestFilterMax, so the decoded filter holds only its
    // first 255 bytes; copying the original back lets the remaining fields be compared as a whole.
    HistoryRequest history{-1, 0x02000011, std::string(300, 't'), "area", 0, -5, 1700000000};
    std::string payload = EncodeHistoryRequest(history);
    HistoryRequest back;
    ASSERT_TRUE(DecodeHistoryRequest(Bytes(payload), payload.size(), back));
    EXPECT_EQ(back.tagFilter, std::string(kRequestFilterMax, 't')) << "the server keeps 255 bytes of a filter";
    back.tagFilter = history.tagFilter;
    EXPECT_EQ(back, history);
    // Every strict prefix, from zero bytes up to one byte short of the full payload, must be
    // refused rather than decoded partly.
    for (size_t cut = 0; cut < payload.size(); ++cut)
        EXPECT_FALSE(DecodeHistoryRequest(Bytes(payload), cut, back)) << cut;

    StatisticsRequest stats{0, -1, "P*", ""};
    payload = EncodeStatisticsRequest(stats);
    StatisticsRequest statsBack;
    ASSERT_TRUE(DecodeStatisticsRequest(Bytes(payload), payload.size(), statsBack));
    EXPECT_EQ(statsBack, stats);
    EXPECT_FALSE(DecodeStatisticsRequest(Bytes(payload), payload.size() - 1, statsBack));
}

TEST(HistoryProtocol, StatisticsAnswerAndItsSums) {
    ClientPacketBuilder b;
    b.Int32(7).Int32(40);
    // Hours are all 1 except slot 3 at 5, so HourSum is 23 + 5 = 28. Days 0 to 9 hold 1 to 10 and
    // the rest 0, so DaySum(7) is 28 and any count of 10 or more gives 55. The total of 40 is a
    // separate field and is not checked against the sums.
    for (int h = 0; h < 24; ++h) b.Int32(h == 3 ? 5 : 1);
    for (int d = 0; d < 90; ++d) b.Int32(d < 10 ? d + 1 : 0);
    AlarmStatistics stats;
    ASSERT_TRUE(DecodeStatistics(Bytes(b.Payload()), b.Payload().size(), stats));
    EXPECT_EQ(stats.handle, 7);
    EXPECT_EQ(stats.total, 40);
    EXPECT_EQ(stats.HourSum(), 28);
    EXPECT_EQ(stats.DaySum(7), 28);  // 1 + 2 + ... + 7
    EXPECT_EQ(stats.DaySum(90), 55);
    EXPECT_EQ(stats.DaySum(1000), 55) << "no slot beyond the 90";
    EXPECT_EQ(EncodeStatistics(stats), b.Payload());
    EXPECT_FALSE(DecodeStatistics(Bytes(b.Payload()), b.Payload().size() - 1, stats));

    // Counters near the int32 limit do not wrap when summed.
    AlarmStatistics big;
    // 90 slots of 2 000 000 000 sum to 180 000 000 000, far above the int32 maximum of 2 147 483
    // 647, so only a 64-bit sum gives the right result.
    for (int32_t& n : big.days) n = 2000000000;
    EXPECT_EQ(big.DaySum(90), 180000000000LL);
}

TEST(HistoryProtocol, HistoryRecordRoundTrips) {
    HistoryRecord record{0x01000002, 1700000000, 12, 256, "bo", "a note"};
    std::string payload = EncodeHistoryRecord(record);
    HistoryRecord back;
    ASSERT_TRUE(DecodeHistoryRecord(Bytes(payload), payload.size(), back));
    EXPECT_EQ(back.handle, 0x01000002);
    EXPECT_EQ(back.time, 1700000000);
    EXPECT_EQ(back.millisecond, 12);
    EXPECT_EQ(back.eventType, 256);
    EXPECT_EQ(back.user, "bo");
    EXPECT_EQ(back.comment, "a note");
    // A record one byte short must fail to decode, even though only the comment's last byte is
    // missing.
    EXPECT_FALSE(DecodeHistoryRecord(Bytes(payload), payload.size() - 1, back));

    // A comment too long for the record's buffer goes out empty, the fields before it whole.
    record.comment.assign(kHistoryPacketBuffer, 'c');
    payload = EncodeHistoryRecord(record);
    ASSERT_TRUE(DecodeHistoryRecord(Bytes(payload), payload.size(), back));
    EXPECT_EQ(back.user, "bo");
    EXPECT_EQ(back.comment, "");
}

}  // namespace
}  // namespace protocol
