/*
 * Checks the settings text functions against texts written with bare "\n" line ends, which are
 * first passed through TidySettingsText as files from the server are. A table drives the layered
 * key lookup through Setting. Further tests cover a very long text, the tidying rules, section
 * splitting with its double-line-end rule, number reading and rounding, and the range, field and
 * prefix helpers.
 */
#include "client/core/settings_text.h"

#include <gtest/gtest.h>

namespace alarmcore {
namespace {

// One row of the lookup table: primary and base are tidied, then Setting is called with "DEF" as
// the default.
struct LookupCase {
    const char* what;
    const char* primary;
    const char* base;
    const char* section;
    const char* key;
    const char* expected;  // with the default "DEF"
};

// Each text as a person would write it on Linux; the texts go through the same tidying
// as a file that arrives from the server.
const LookupCase kLookups[] = {
    {"primary overrides base", "[General]\nZebraFade=30\n", "[General]\nZebraFade=10\n",
     "General", "ZebraFade", "30"},
    {"base when primary lacks the key", "[General]\nOther=1\n", "[General]\nZebraFade=10\n",
     "General", "ZebraFade", "10"},
    {"empty value in primary hides the base", "[General]\nZebraFade=\n",
     "[General]\nZebraFade=30\n", "General", "ZebraFade", ""},
    {"default when neither has it", "", "", "General", "ZebraFade", "DEF"},
    {"key in other case", "[General]\nzebrafade=7\n", "", "General", "ZebraFade", "7"},
    {"section in small letters", "[general]\nZebraFade=7\n", "", "General", "ZebraFade", "7"},
    {"value up to the second =", "[General]\nColumns=a=b\n", "", "General", "Columns", "a"},
    {"key in a later section is not found", "[General]\nA=1\n[Other]\nZebraFade=5\n", "",
     "General", "ZebraFade", "DEF"},
    {"last line without line end", "[General]\nA=1\nZebraFade=44", "", "General", "ZebraFade",
     "44"},
    {"blanks around = and value", "[General]\nZebraFade   =  12  \n", "", "General",
     "ZebraFade", "12"},
    {"missing section", "[Other]\nZebraFade=5\n", "", "General", "ZebraFade", "DEF"},
    {"empty section", "[General]\n[Other]\nZebraFade=5\n", "", "General", "ZebraFade", "DEF"},
    {"CR LF file same as LF", "[General]\r\nZebraFade=9\r\n", "", "General", "ZebraFade", "9"},
    {"key is not a suffix match", "[General]\nXZebraFade=9\n", "", "General", "ZebraFade", "DEF"},
    {"section name is not a prefix match", "[Generally]\nZebraFade=9\n", "", "General",
     "ZebraFade", "DEF"},
    {"Swedish letters ignore case", "[Area]\n\xC5R=\xE5r\n", "", "area", "\xE5r", "\xE5r"},
};

// Each case's what string labels the failure, since this one test runs the whole table.
TEST(SettingsLookup, Table) {
    for (const LookupCase& c : kLookups) {
        std::string primary = TidySettingsText(c.primary);
        std::string base = TidySettingsText(c.base);
        EXPECT_EQ(Setting(primary, base, c.section, c.key, "DEF"), c.expected) << c.what;
    }
}

// The section holds five thousand entries with the wanted key after all of them, so the lookup
// must search the full text. The ASSERT confirms that the text really exceeds the length in the
// test name.
TEST(SettingsLookup, ATextLongerThan32767CharactersIsSearchedWhole) {
    std::string text = "[General]\r\n";
    for (int i = 0; i < 5000; ++i) text += "Key" + std::to_string(i) + "=value\r\n";
    text += "Last=found\r\n";
    ASSERT_GT(text.size(), 32767u);
    EXPECT_EQ(Lookup(text, "General", "Last", "DEF"), "found");
}

TEST(SettingsTidy, LineEndsAndBlanks) {
    // Spaces before "=" and before a line end go, a space after "=" stays, and each "\n" becomes
    // "\r\n".
    EXPECT_EQ(TidySettingsText("[A]\nk =v \nx = y\n"), "[A]\r\nk=v\r\nx= y\r\n");
    // The two spaces after "=" survive, while those before it and the three trailing ones are
    // removed.
    EXPECT_EQ(TidySettingsText("[A]\r\nk  =  v   \r\n"), "[A]\r\nk=  v\r\n");
    // A lone CR (an old editor) is a line end too; blanks inside values stay.
    EXPECT_EQ(TidySettingsText("a b\rc"), "a b\r\nc");
    // UTF-8 from a Linux editor becomes the system's 8-bit text.
    EXPECT_EQ(TidySettingsText("[Area]\n1=\xC3\x96st\n"), "[Area]\r\n1=\xD6st\r\n");
}

// Works like the callers: entries are taken up to the first empty one, which also drops the
// trailing empty entry that every section body ends with.
TEST(SettingsSection, EntriesAndTheDoubleLineEndRule) {
    struct Case {
        const char* what;
        const char* primary;
        const char* middle;
        const char* base;
        std::vector<std::string> entries;  // up to and not including the first empty one
    };
    // The primary, middle and base texts show which one wins: an empty section in the primary
    // hides the base's entries, and a missing one falls through to the next text.
    const Case cases[] = {
        {"plain", "[Disabled]\n0=Permanent\n60=1 min\n[X]\n", "", "", {"0=Permanent", "60=1 min"}},
        {"one empty line is passed over", "[Disabled]\na\n\nb\n", "", "", {"a", "b"}},
        {"two empty lines end the list", "[Disabled]\na\n\n\nb\n", "", "", {"a"}},
        {"empty section hides the base", "[Disabled]\n[Next]\nx\n", "",
         "[Disabled]\n0=Permanent blockering\n", {}},
        {"missing in primary: middle", "[Other]\n", "[Disabled]\nm\n", "[Disabled]\nb\n", {"m"}},
        {"missing in primary and middle: base", "", "", "[disabled]\nb\n", {"b"}},
        {"missing everywhere", "", "", "", {}},
        {"last line without line end", "[Disabled]\na\nb", "", "", {"a", "b"}},
    };
    for (const Case& c : cases) {
        // All three texts are tidied, so the cases' bare "\n" ends become "\r\n" before Section
        // runs.
        std::vector<std::string> all = Section(TidySettingsText(c.primary), TidySettingsText(c.middle),
                                               TidySettingsText(c.base), "Disabled");
        std::vector<std::string> used;
        // Stops at the first empty entry, as the callers do.
        for (const std::string& e : all) {
            if (e.empty()) break;
            used.push_back(e);
        }
        EXPECT_EQ(used, c.entries) << c.what;
    }
}

TEST(SettingsNumbers, ReadAndRounded) {
    struct Case {
        const char* text;
        double number;
        int32_t rounded;
    } cases[] = {
        {"", 0, 0},         {"12", 12, 12},     {"-7", -7, -7},       {" 4 2 ", 42, 42},
        {"2.5", 2.5, 2},    {"3.5", 3.5, 4},    {"-2.5", -2.5, -2},   {"0.5", 0.5, 0},
        {"1.5", 1.5, 2},    {"12abc", 12, 12},  {"abc", 0, 0},        {"+3", 3, 3},
        {"1.2.3", 1.2, 1},  {"-", 0, 0},        {"99999999999", 99999999999.0, INT32_MAX},
    };
    // The number and the rounded value come from the same text, so each row tests both readers.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SettingsNumber(c.text), c.number) << c.text;
        EXPECT_EQ(SettingsInt(c.text), c.rounded) << c.text;
    }
    EXPECT_EQ(SettingsInt16("40000"), INT16_MAX);
    EXPECT_EQ(SettingsInt16("-40000"), INT16_MIN);
    // Any nonzero number, negative ones included, turns a flag on; an empty value reads as 0 and
    // so is off.
    EXPECT_TRUE(SettingsFlag("-1"));
    EXPECT_FALSE(SettingsFlag("0"));
    EXPECT_FALSE(SettingsFlag(""));
}

TEST(SettingsHelpers, RangeListFieldsAndPrefixes) {
    CategoryFlags flags;
    // Flag 100 is set beforehand to show that the whole table is cleared. In the list, "300-999"
    // clamps to 256 and the empty item stops the walk before 50.
    flags.flags[100] = true;
    RangeListIntoFlags("1-3,7,300-999,,50", flags);
    EXPECT_FALSE(flags.Has(0));
    EXPECT_TRUE(flags.Has(1) && flags.Has(2) && flags.Has(3));
    EXPECT_FALSE(flags.Has(4));
    EXPECT_TRUE(flags.Has(7));
    EXPECT_FALSE(flags.Has(100));  // cleared first
    EXPECT_TRUE(flags.Has(256));   // clamped to the table
    EXPECT_FALSE(flags.Has(50));   // after the empty item
    EXPECT_FALSE(flags.Has(-1));
    EXPECT_FALSE(flags.Has(257));

    // Part 3 of a text with two separators is empty, and a two-character separator is skipped
    // whole, so "a==b" gives "b".
    EXPECT_EQ(FieldAt("a:b:c", ":", 0), "a");
    EXPECT_EQ(FieldAt("a:b:c", ":", 2), "c");
    EXPECT_EQ(FieldAt("a:b:c", ":", 3), "");
    EXPECT_EQ(FieldAt("a==b", "==", 1), "b");

    // Prefixes ignore case; an empty item ends the list, and an empty list matches nothing.
    EXPECT_TRUE(PrefixListMatch("K1,K2", "k2.pump"));
    EXPECT_FALSE(PrefixListMatch("K1,,K2", "K2.PUMP"));
    EXPECT_FALSE(PrefixListMatch("", "K1"));
}

}  // namespace
}  // namespace alarmcore
