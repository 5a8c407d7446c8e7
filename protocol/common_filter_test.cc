/*
 * Round-trips the common filter packets through their decoders. It checks that cut payloads fail
 * and that over-long texts are shortened as the server and client read them.
 */
#include "protocol/common_filter.h"

#include <gtest/gtest.h>

#include "protocol/client_protocol.h"

namespace protocol {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(CommonFilterPackets, SaveAndDeleteRoundTripAsTheServerReadsThem) {
    CommonFilter f;
    std::string save = EncodeSetCommonFilter("Natt", "6=O0902*GT81, K1");
    ASSERT_TRUE(DecodeCommonFilterRequest(Bytes(save), save.size(), f));
    EXPECT_EQ(f.name, "Natt");
    EXPECT_EQ(f.definition, "6=O0902*GT81, K1");

    // A delete carries the name and an empty second text: the server reads both.
    std::string del = EncodeDeleteCommonFilter("Natt");
    ASSERT_TRUE(DecodeCommonFilterRequest(Bytes(del), del.size(), f));
    EXPECT_EQ(f.name, "Natt");
    EXPECT_EQ(f.definition, "");
}

TEST(CommonFilterPackets, ShortOrCutPayloadsAreRefused) {
    CommonFilter f;
    std::string save = EncodeSetCommonFilter("Natt", "6=K1");
    // Every prefix shorter than the full payload, from 0 bytes up, must fail both decoders,
    // because each needs both strings complete.
    for (size_t n = 0; n < save.size(); ++n) {
        EXPECT_FALSE(DecodeCommonFilterRequest(Bytes(save), n, f)) << n;
        EXPECT_FALSE(DecodeCommonFilterEntry(Bytes(save), n, f)) << n;
    }
}

TEST(CommonFilterPackets, TheServedDefinitionIsCutTo511AndLongRequestsTo255) {
    const std::string longDefinition = "6=" + std::string(600, 'K');
    CommonFilter f;
    // "6=" plus 600 K's is 602 characters. The entry keeps the first 511, and the whole payload
    // stays within the 1 024-byte buffer.
    std::string entry = EncodeCommonFilterEntry("Lång", longDefinition);
    ASSERT_TRUE(DecodeCommonFilterEntry(Bytes(entry), entry.size(), f));
    EXPECT_EQ(f.definition, longDefinition.substr(0, 511));
    EXPECT_LE(entry.size(), kCommonFilterPacketBuffer);

    // The server-side decoder cuts a 300-character name and the same definition to 255 characters
    // each.
    std::string save = EncodeSetCommonFilter(std::string(300, 'N'), longDefinition);
    ASSERT_TRUE(DecodeCommonFilterRequest(Bytes(save), save.size(), f));
    EXPECT_EQ(f.name.size(), 255u);
    EXPECT_EQ(f.definition, longDefinition.substr(0, 255));
}

}  // namespace
}  // namespace protocol
