/*
 * Tests the Windows-1252/UTF-8 conversions, the case folding and LeadingInt against tables of
 * inputs and expected outputs, with each failure reporting the byte or case it came from. The
 * malformed UTF-8 cases fix how many '?' each broken sequence yields, which follows
 * DecodeAlarmPacket's sibling rule in text.cc: decoding resumes at the byte that broke a sequence.
 * The folding tests check all 256 bytes for idempotence, so no capital maps on to yet another
 * byte.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace platform::text {
namespace {

// The whole string catches a byte whose encoding runs into the next one, and the single bytes name
// the byte that fails; validity is checked first so a bad table entry shows as invalid UTF-8
// rather than only as a '?' after conversion.
TEST(AnsiToUtf8, EveryByteRoundTripsThroughValidUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string utf8 = AnsiToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << "byte " << b;
    }
}

TEST(AnsiToUtf8, MapsTheCodePage) {
    struct Case {
        unsigned char ansi;
        const char* utf8;
    };
    // Bytes from 0xA0 up keep their number as code point, so 0xE5 becomes U+00E5, encoded
    // 0xC0|(0xE5>>6) = C3 and 0x80|(0xE5&0x3F) = A5; 0x80 goes through kHighHalf to U+20AC, which
    // takes three bytes, E2 82 AC.
    const Case cases[] = {
        {'A', "A"},
        {0x80, "\u20AC"},  // €
        {0x82, "\u201A"},
        {0x8A, "\u0160"},  // Š
        {0x8C, "\u0152"},  // Œ
        {0x8E, "\u017D"},  // Ž
        {0x96, "\u2013"},
        {0x99, "\u2122"},
        {0x9A, "\u0161"},  // š
        {0x9C, "\u0153"},  // œ
        {0x9E, "\u017E"},  // ž
        {0x9F, "\u0178"},  // Ÿ
        // The five bytes Windows-1252 leaves undefined become the C1 controls.
        {0x81, "\xC2\x81"},
        {0x8D, "\xC2\x8D"},
        {0x8F, "\xC2\x8F"},
        {0x90, "\xC2\x90"},
        {0x9D, "\xC2\x9D"},
        {0xA0, "\u00A0"},
        {0xE5, "å"},
        {0xE4, "ä"},
        {0xF6, "ö"},
        {0xC5, "Å"},
        {0xC4, "Ä"},
        {0xD6, "Ö"},
        {0xFF, "ÿ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiToUtf8(std::string(1, static_cast<char>(c.ansi))), c.utf8)
            << "byte " << int(c.ansi);
    }
}

TEST(Utf8ToAnsi, ConvertsAndReplacesWhatCannotBeHad) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string ansi;
    };
    // When a lead byte's second byte is out of range, as in E0 80 80 or ED A0 80, only the lead is
    // consumed and each stray continuation byte then becomes its own '?'. A sequence cut off by
    // the end, as E2 82, is one piece and one '?'. In E2 C3 A5 the E2 stops at C3, which then
    // starts a valid å. C2 80 is U+0080, which AnsiOf cannot find because byte 0x80 stands for €.
    const Case cases[] = {
        {"ascii", "Larm 12", "Larm 12"},
        {"swedish", "åäöÅÄÖ", "\xE5\xE4\xF6\xC5\xC4\xD6"},
        {"euro", "5 €", "5 \x80"},
        {"not in the code page", "a\u4E2Db", "a?b"},
        {"four-byte character is one '?'", "x\U0001F600y", "x?y"},
        {"C1 control not in the code page", "\xC2\x80", "?"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"invalid lead byte", "\xFF\xF5", "??"},
        {"overlong two-byte", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"truncated at the end", "ab\xE2\x82", "ab?"},
        {"truncated before ascii",
         "\xE2\x82"
         "A",
         "?A"},
        {"truncated before a valid character", "\xE2\xC3\xA5", "?\xE5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.name;
    }
}

TEST(IsValidUtf8, IsStrict) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The invalid cases sit just past each strict limit: E0 9F under the overlong bound A0, F0 8F
    // under 90, ED BF above the surrogate bound 9F, F4 90 above 8F. A lone E5 leads a three-byte
    // sequence with nothing after it.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"åäö € \U0001F600", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xE5", false},              // a Windows-1252 å
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x9F\xBF", false},      // overlong
        {"\xF0\x8F\xBF\xBF", false},  // overlong
        {"\xED\xBF\xBF", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xC3", false},              // truncated
        {"\x80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

// The lone E4 before 'v' is not a valid sequence, so the whole text is taken as Windows-1252 ä;
// the UTF-8 ä (C3 A4) in the other text is decoded to that same byte.
TEST(FileText, ValidUtf8IsDecodedAndAnythingElseTakenAsAnsi) {
    EXPECT_EQ(FileTextToAnsi("Gävle"), "G\xE4vle");
    EXPECT_EQ(FileTextToAnsi("G\xE4vle"), "G\xE4vle");
    EXPECT_EQ(ToDisplayUtf8("Gävle"), "Gävle");
    EXPECT_EQ(ToDisplayUtf8("G\xE4vle"), "Gävle");
}

TEST(ToUpperAnsi, FoldsTheLettersOfTheCodePage) {
    const std::pair<unsigned char, unsigned char> letters[] = {
        {'a', 'A'},   {'z', 'Z'},   {0xE5, 0xC5}, {0xE4, 0xC4}, {0xF6, 0xD6},  // å ä ö
        {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C},  // š œ
        {0x9E, 0x8E}, {0xFF, 0x9F},                                            // ž ÿ
    };
    for (auto [lower, upper] : letters) {
        EXPECT_EQ(ToUpperAnsi(static_cast<char>(lower)), static_cast<char>(upper)) << int(lower);
    }
    // ÷, ß and µ have no capital in the code page; digits and signs are not letters.
    for (unsigned char same : std::initializer_list<unsigned char>{0xF7, 0xDF, 0xB5, 0xC5, 0x8A,
                                                                   '1', '@', '[', '{', 0x00}) {
        // 0xC5 and 0x8A are already capitals and must not move; 0xF7 is the one byte excluded from
        // the 0xE0..0xFE shift, and 0xDF and 0xB5 lie outside it.
        EXPECT_EQ(ToUpperAnsi(static_cast<char>(same)), static_cast<char>(same)) << int(same);
    }
    // For example ÿ 0xFF folds to 0x9F, which no rule touches, so folding it again leaves it as it
    // is.
    for (int b = 0; b < 256; ++b) {
        char upper = ToUpperAnsi(static_cast<char>(b));
        EXPECT_EQ(ToUpperAnsi(upper), upper) << "not idempotent at " << b;
    }
    EXPECT_EQ(UpperAnsi("tag \xE5\xE4\xF6-1"), "TAG \xC5\xC4\xD6-1");
}

TEST(EqualsNoCase, IgnoresCaseOnly) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    // "[" and "{" differ only by 0x20 like a letter pair, and 0xF7 minus 0x20 is 0xD7, so both
    // pairs show that only listed letters fold.
    const Case cases[] = {
        {"", "", true},
        {"Pump1", "PUMP1", true},
        {"\xE5\xE4\xF6", "\xC5\xC4\xD6", true},  // åäö / ÅÄÖ
        {"\x9A\xFF", "\x8A\x9F", true},          // šÿ / ŠŸ
        {"pump1", "pump2", false},
        {"pump", "pump1", false},
        {"\xE5", "a", false},
        {"\xF7", "\xD7", false},  // ÷ is not a lower-case ×
        {"[", "{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Both orders are tried so the comparison is shown to be symmetric.
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// The integer rules themselves are tabled in ini_test (ReadInt); here what a plain text adds.
TEST(LeadingIntTest, SkipsLeadingBlanksAndStopsAtTheFirstOtherCharacter) {
    // The blanks are skipped, then the digit 5 is read, and the '-' ends the number instead of
    // being read as a sign.
    EXPECT_EQ(LeadingInt(" \t 5-7"), 5);
    EXPECT_EQ(LeadingInt("-1"), -1);
    // A text of blanks only, like an empty one, has no first non-blank character and reads as 0.
    EXPECT_EQ(LeadingInt("   "), 0);
    EXPECT_EQ(LeadingInt(""), 0);
}

}  // namespace
}  // namespace platform::text
