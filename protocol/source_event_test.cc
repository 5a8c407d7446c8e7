// A source's object and event packet decoded into its plain record.

#include "protocol/source_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace protocol;

// Zero-terminated fields, numbered from 1 as the byte map numbers them. The decoded texts
// are views into the payload, so the payload stays with the test.
std::string payload;

// Writes each given string followed by a zero byte into the shared payload, then decodes it.
// Clearing and refilling may move the buffer, so only the event from the latest call may be read.
SourceEvent Decode(const std::vector<std::string>& fields) {
    payload.clear();
    for (const std::string& f : fields) payload += f + '\0';
    return DecodeSourceEvent(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

TEST(SourceEvent, AnEmptyPayloadIsAnEventOfNoTypeThatChangesNothing) {
    // A null pointer with size zero gives a reader with nothing to read, so every field keeps its
    // default.
    SourceEvent e = DecodeSourceEvent(nullptr, 0);
    EXPECT_EQ(e.eventType, kEventNone);
    EXPECT_EQ(e.SCADAHandle, 0u);
    EXPECT_TRUE(e.Tag.empty());
    EXPECT_EQ(e.forcedState, -1);
    EXPECT_FALSE(e.Name);
    EXPECT_FALSE(e.Area);
    EXPECT_FALSE(e.LastEnabledBy);
}

TEST(SourceEvent, EveryFieldLandsInItsPlace) {
    std::vector<std::string> f;
    // Each field holds its own number, so a value landing in the wrong slot shows up as the wrong
    // number. f[0] = "2" is the acked event type, f[4] is Name (field 5) and f[31] is LastAckedBy
    // (field 32).
    for (int i = 1; i <= 34; ++i) f.push_back(std::to_string(i));
    f[0] = "2";
    f[2] = "PUMP";
    f[4] = "name";
    f[31] = "acker";
    SourceEvent e = Decode(f);
    EXPECT_EQ(e.eventType, kEventAcked);
    EXPECT_EQ(e.SCADAHandle, 2u);
    EXPECT_EQ(e.Tag, "PUMP");
    EXPECT_EQ(e.forcedState, 4);
    EXPECT_EQ(e.Name, "name");
    EXPECT_EQ(e.Description, "6");
    EXPECT_EQ(e.Area, 7);
    EXPECT_EQ(e.Privilege, 9);
    EXPECT_EQ(e.SumState, "12");
    EXPECT_EQ(e.InActiveTime, 13u);
    EXPECT_EQ(e.DisabledExpireTime, 21u);
    EXPECT_EQ(e.Custom[0], "22");
    EXPECT_EQ(e.Custom[7], "29");
    EXPECT_EQ(e.Paging, 30);
    EXPECT_EQ(e.PagingGrp, "31");
    EXPECT_EQ(e.LastAckedBy, "acker");
    EXPECT_EQ(e.LastEnabledBy, "34");
}

TEST(SourceEvent, EmptyFieldsAreLeftOutAndNullEmptiesATextButNoNumber) {
    // In order: event type 1, an empty handle (stays 0), the tag, an empty forced state (stays
    // -1), then "null" for Name, an empty Description, "NULL" for Area, an empty Category and -1
    // for Privilege.
    SourceEvent e = Decode({"1", "", "TAG", "", "null", "", "NULL", "", "-1"});
    EXPECT_EQ(e.eventType, kEventActive);
    EXPECT_EQ(e.forcedState, -1);
    ASSERT_TRUE(e.Name);
    EXPECT_EQ(*e.Name, "");      // "null": an empty text
    EXPECT_FALSE(e.Description);  // empty: left out
    EXPECT_FALSE(e.Area);         // "NULL": no number
    EXPECT_FALSE(e.Category);
    EXPECT_EQ(e.Privilege, -1);
}

TEST(SourceEvent, UnsignedFieldsTakeANegativeTextAsItsTwosComplementAndTheTagIsCut) {
    // Seventeen mostly empty fields: f[1] is the handle, f[13] is field 14 and f[16] is field 17.
    // "-1" and "-2" in unsigned fields become 0xFFFFFFFF and 0xFFFFFFFE, and the 100-character tag
    // is cut to 79.
    std::vector<std::string> f(17);
    f[0] = "0";
    f[1] = "-1";
    f[2] = std::string(100, 'T');
    f[13] = "-2";  // InActiveMillisecond
    f[16] = "4294967295";  // AckedTime
    SourceEvent e = Decode(f);
    EXPECT_EQ(e.SCADAHandle, 0xFFFFFFFFu);
    EXPECT_EQ(e.Tag.size(), kSourceTagChars);
    EXPECT_EQ(e.InActiveMillisecond, 0xFFFFFFFEu);
    EXPECT_EQ(e.AckedTime, 0xFFFFFFFFu);
}

}  // namespace
