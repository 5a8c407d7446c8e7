/*
 * Tests the private filter file reader and writer, FilterTable's cap, and the filter state kept at
 * exit. Each test works in a temporary folder. The fixture's path_ names the filter file there,
 * Write and Read move raw bytes, and Names flattens a table into "name|definition" strings. For
 * the fixture's life, XDG_CONFIG_HOME points into that folder.
 */
#include "client/core/filter_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "client/core/filter_state.h"
#include "client/core/user_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace alarmcore {
namespace {

class FilterStoreTest : public ::testing::Test {
protected:
    // Binary mode writes the text's bytes, including "\r\n", to the file unchanged.
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> Names(const FilterTable& t) {
        std::vector<std::string> out;
        for (const NamedFilter& f : t.Entries()) out.push_back(f.name + "|" + f.definition);
        return out;
    }
    testing_support::TempFolder folder_;
    // folder_ is declared before path_ and config_, so it is built first and both can use it.
    std::string path_ = folder_ / "LocalFilters.ini";
    testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", folder_ / "config"};
};

TEST_F(FilterStoreTest, TheReaderTakesTheSectionsKeptLinesTrimmed) {
    // One file covers another section before the right one, a lower-case header with blanks, a
    // comment, a line without "=", a deleted key, a CRLF line and a following section.
    Write("[Other]\nX=6=no\n  [general]  \n  Natt = 6=K1  \n\n; comment\nNoEquals\nDeleted=\n"
          "Dag=10=3\r\n[Next]\nY=6=no\n");
    // The length is given because the text holds NULs: 12 + 9 + 9 + 9 bytes for the four kept
    // lines.
    EXPECT_EQ(ReadPrivateFilterSection(path_, "General"),
              std::string("Natt = 6=K1\0NoEquals\0Deleted=\0Dag=10=3\0", 39));
    // Of the four kept lines only two become filters. "NoEquals" has no "=" and "Deleted=" has an
    // empty definition.
    EXPECT_EQ(Names(LoadPrivateFilters(path_)),
              (std::vector<std::string>{"Natt | 6=K1", "Dag|10=3"}));
    EXPECT_EQ(ReadPrivateFilterSection(folder_ / "missing.ini", "General"), "");
}

TEST_F(FilterStoreTest, TheReadingStopsAtTheLimitAndTheTableAtAHundred) {
    std::string file = "[General]\n";
    // 150 short lines stay far below the 10 240-character read limit, so only the table's cap of
    // 100 stops them.
    for (int i = 0; i < 150; ++i) file += "F" + std::to_string(i) + "=6=K" + std::to_string(i) + "\n";
    Write(file);
    FilterTable table = LoadPrivateFilters(path_);
    ASSERT_EQ(table.Entries().size(), 100u);
    EXPECT_EQ(table.At(99)->name, "F99");
    EXPECT_EQ(table.At(100), nullptr);

    const std::string text = ReadPrivateFilterSection(path_, "General", 30);
    // Three 7-character lines plus their NULs make 24 bytes, and the fourth would make 32, past
    // 30.
    EXPECT_EQ(text, std::string("F0=6=K0\0F1=6=K1\0F2=6=K2\0", 24)) << "a line that does not fit ends it";
}

TEST_F(FilterStoreTest, SavedFiltersRoundTripAndADeleteLeavesAnEmptyKey) {
    ASSERT_TRUE(SavePrivateFilter(path_, "Natt", "6=K1* "));   // as typed, blank at the end
    ASSERT_TRUE(SavePrivateFilter(path_, "\xC5ngpanna", "7=\xC4r*"));
    ASSERT_TRUE(SavePrivateFilter(path_, "Natt", "6=K2"));      // replaces
    EXPECT_EQ(Names(LoadPrivateFilters(path_)),
              (std::vector<std::string>{"Natt|6=K2", "\xC5ngpanna|7=\xC4r*"}));
    EXPECT_NE(Read().find("\xC3\x85ngpanna"), std::string::npos) << "the file on disk is UTF-8";

    ASSERT_TRUE(SavePrivateFilter(path_, "Blank", "6=K1 "));
    // "Blank" sits at position 2 because saving "Natt" again replaced it in place. The trailing
    // blank survives the round trip.
    EXPECT_EQ(LoadPrivateFilters(path_).At(2)->definition, "6=K1 ") << "quoted by the writer, read without";

    ASSERT_TRUE(DeletePrivateFilter(path_, "Natt"));
    // The deleted key stays on disk as "Natt=". The loaded table skips it, so the other filter
    // moves up to position 0.
    EXPECT_NE(Read().find("Natt="), std::string::npos);
    EXPECT_EQ(LoadPrivateFilters(path_).At(0)->name, "\xC5ngpanna");
}

TEST_F(FilterStoreTest, NamesThatWouldBreakTheFileAreRefusedInSwedish) {
    // Each name is expected to be refused: an "=", a leading "[", ";" or "#", a line break, an
    // embedded NUL, and the empty name.
    for (const std::string& name : {std::string("a=b"), std::string("[x"), std::string(";x"), std::string("#x"),
                                    std::string("a\nb"), std::string("a\0b", 3), std::string("")}) {
        EXPECT_NE(FilterNameProblem(name, "6=K1").find("Filternamnet"), std::string::npos) << name;
    }
    EXPECT_NE(FilterNameProblem("Natt", "6=K1\r").find("Filteruttrycket"), std::string::npos);
    // ";" and "#" inside a definition are accepted; only a name's first character is restricted.
    EXPECT_EQ(FilterNameProblem("Natt", "6=a;b#c"), "");
}

TEST_F(FilterStoreTest, FilterStateIsKeptDeletedOrLeftAloneAtExit) {
    // The expression's leading blank checks that the state is stored and read back without
    // trimming.
    FilterState s{true, 6, " K1", "Gemensam", "Privat"};
    StoreFilterStateAtExit(s, true, true);
    FilterState back = LoadFilterState();
    EXPECT_TRUE(back.active);
    EXPECT_EQ(back.field, 6);
    EXPECT_EQ(back.expression, " K1");
    EXPECT_EQ(back.commonName, "Gemensam");
    EXPECT_EQ(back.privateName, "Privat");

    // Closed before the first session: the setting is unknown, and what was kept stays.
    StoreFilterStateAtExit(FilterState{}, false, false);
    EXPECT_TRUE(LoadFilterState().active);

    StoreFilterStateAtExit(s, true, false);
    EXPECT_FALSE(LoadFilterState().active);
    // Without save-on-exit the whole section is removed, so even Field falls back to the caller's
    // default.
    EXPECT_EQ(store::GetSetting(store::kListViewApplication, "Filter", "Field", "none"), "none");
}

TEST(FilterTableTest, HoldsAHundredAndDropsTheRest) {
    FilterTable t;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(t.Add("F" + std::to_string(i), "6=K"));
    // The 101st Add is refused.
    EXPECT_FALSE(t.Add("F100", "6=K"));
    EXPECT_EQ(t.At(99)->name, "F99");
    t.Clear();
    EXPECT_TRUE(t.Entries().empty());
}

}  // namespace
}  // namespace alarmcore
