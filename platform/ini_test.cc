/*
 * Tests the INI reader and writer against real files in a fresh temporary folder per test. Each
 * case writes the file's exact bytes with Put, calls the function under test, then checks the
 * returned value, or the file's bytes from Contents and the folder listing from Entries. Reading
 * rules come mostly from the shared kConfig text. Edits are table cases made of before bytes, one
 * operation and the expected after bytes. Separate tests cover round trips, symlinks and modes,
 * refused or failed writes, and the name and value checks.
 */
#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::ini {
namespace {

class IniTest : public testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so pattern must be a
    // writable array; a folder per test keeps Entries limited to that test's own files.
    void SetUp() override {
        char pattern[] = "/tmp/klaxora-ini-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/test.ini";
    }
    void TearDown() override {
        ::chmod(dir_.c_str(), 0700);
        // The chmod above gives back write permission that a permissions test may have taken away;
        // without it remove_all could not delete the folder's entries.
        std::filesystem::remove_all(dir_);
    }

    // Replaces the file; nullopt removes it.
    void Put(const std::optional<std::string>& bytes) const {
        // Removing first means nullopt leaves no file at all, which the missing-file cases need;
        // removing an absent file only returns false. Binary mode writes CR LF and other bytes
        // unchanged.
        std::filesystem::remove(path_);
        if (bytes) std::ofstream(path_, std::ios::binary) << *bytes;
    }
    // nullopt when the file cannot be opened, so a case can expect that a delete on a missing file
    // still leaves no file; a symlink is read through to its target.
    std::optional<std::string> Contents() const {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Sorted names of everything in the folder, used to show that no temporary file is left beside
    // test.ini after a write, a failed write or a refused write.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The per-test folder made in SetUp and removed with everything in it in TearDown.
    std::string dir_;
    // The INI file inside dir_; a case may leave it missing, and one test makes it a symlink.
    std::string path_;
};

// One file that exercises most reading rules at once; the cases below pick from it.
const std::string kConfig =
    "top=before any section\n"
    "[Alarm]\n"
    "  Port = 4000  \n"
    "Name=\"  quoted  \"\n"
    "Single='x'\n"
    "Mixed=\"x'\n"
    "Empty=\n"
    "Inner=a=b\n"
    "; Hidden=comment\n"
    "  # Also=comment\n"
    "no equals sign\n"
    "Port=5000\n"
    "\tTabbed\t=\tv\t\n"
    "[ general ]\n"
    "Port=1\n"
    "[ALARM]\n"
    "Extra=only in the duplicate\n"
    "[Swedish]\n"
    "Plats=Gävle\n"
    "Åtgärd=Larm\n"
    "[Last]\r\n"
    "Crlf=yes\r\n"
    "NoEnd=last";

// Every read passes "DEF" as the default, so an expected "DEF" means the key was not found. For
// example, Alarm/Port gives "4000" because the first of the two Port lines wins and blanks around
// the key and value are trimmed, while Alarm/Extra gives "DEF" because only [Alarm] is searched,
// not the later [ALARM].
TEST_F(IniTest, ReadString) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::string section, key, expected;
    };
    const Case cases[] = {
        {"trimmed, first key wins", kConfig, "Alarm", "Port", "4000"},
        {"names ignore case", kConfig, "aLARM", "port", "4000"},
        {"double quotes stripped, inside kept", kConfig, "Alarm", "Name", "  quoted  "},
        {"single quotes stripped", kConfig, "Alarm", "Single", "x"},
        {"unmatched quotes kept", kConfig, "Alarm", "Mixed", "\"x'"},
        {"empty value exists", kConfig, "Alarm", "Empty", ""},
        {"split at the first '='", kConfig, "Alarm", "Inner", "a=b"},
        {"';' comment", kConfig, "Alarm", "; Hidden", "DEF"},
        {"'#' comment", kConfig, "Alarm", "# Also", "DEF"},
        {"line without '='", kConfig, "Alarm", "no equals sign", "DEF"},
        {"tabs trimmed", kConfig, "Alarm", "Tabbed", "v"},
        {"header name trimmed, General is ordinary", kConfig, "General", "Port", "1"},
        {"only the first duplicate section", kConfig, "Alarm", "Extra", "DEF"},
        {"lines before a header are in no section", kConfig, "", "top", "DEF"},
        {"missing section", kConfig, "Nope", "Port", "DEF"},
        {"missing key", kConfig, "Alarm", "Nope", "DEF"},
        {"UTF-8 file read as ANSI", kConfig, "Swedish", "Plats", "G\xE4vle"},
        {"Swedish names ignore case", kConfig, "SWEDISH", "\xC5TG\xC4RD", "Larm"},
        {"CR LF", kConfig, "Last", "Crlf", "yes"},
        {"last line without ending", kConfig, "Last", "NoEnd", "last"},
        {"missing file", std::nullopt, "Alarm", "Port", "DEF"},
        {"BOM skipped", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        {"Windows-1252 file taken as is", "[A]\nk=G\xE4vle \x80\n", "a", "K", "G\xE4vle \x80"},
        {"header comment not in the name", "[A] ; note\nk=v\n", "A", "k", "v"},
    };
    // Put replaces the whole file per case, so no case sees another case's file.
    for (const Case& c : cases) {
        Put(c.file);
        EXPECT_EQ(ReadString(path_, c.section, c.key, "DEF"), c.expected) << c.name;
    }
}

// The cases show that parsing stops at the first non-digit ("12abc" gives 12, "0x10" gives 0 after
// its leading 0) and that out-of-range values clamp to INT_MAX or INT_MIN instead of wrapping. The
// lowercase "s" and "k" check that names ignore case against "[S]" and "K".
TEST_F(IniTest, ReadInt) {
    struct Case {
        std::string value;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-13", -13},
        {"  12  ", 12},
        {"\"5\"", 5},
        {"12abc", 12},
        {"1 2", 1},
        {"0x10", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        Put("[S]\nK=" + c.value + "\n");
        EXPECT_EQ(ReadInt(path_, "s", "k", -5), c.expected) << '"' << c.value << '"';
    }
    // A missing key gives the default -5 and not the 0 that an unparsable value gives.
    EXPECT_EQ(ReadInt(path_, "S", "Other", -5), -5);
    Put(std::nullopt);
    EXPECT_EQ(ReadInt(path_, "S", "K", -5), -5);
}

TEST_F(IniTest, Names) {
    // SectionNames keeps the duplicate ALARM and trims "[ general ]" to "general". KeyNames reads
    // only the first Alarm section in file order, lists the repeated Port once, and skips comments
    // and the line without "=".
    Put(kConfig);
    EXPECT_EQ(SectionNames(path_),
              (std::vector<std::string>{"Alarm", "general", "ALARM", "Swedish", "Last"}));
    EXPECT_EQ(KeyNames(path_, "alarm"), (std::vector<std::string>{"Port", "Name", "Single", "Mixed",
                                                                  "Empty", "Inner", "Tabbed"}));
    // The UTF-8 key comes back as Windows-1252 bytes, just as ReadString values do.
    EXPECT_EQ(KeyNames(path_, "swedish"), (std::vector<std::string>{"Plats", "\xC5tg\xE4rd"}));
    EXPECT_TRUE(KeyNames(path_, "Nope").empty());
    Put(std::nullopt);
    EXPECT_TRUE(SectionNames(path_).empty());
    EXPECT_TRUE(KeyNames(path_, "Alarm").empty());
}

TEST_F(IniTest, Edits) {
    using Op = std::function<bool(const std::string&)>;
    // The closures capture by value because each Op outlives the call that built it; every Op
    // takes only the path, so one table can mix the three edit kinds.
    auto write = [](std::string s, std::string k, std::string v) -> Op {
        return [=](const std::string& p) { return WriteString(p, s, k, v); };
    };
    auto deleteKey = [](std::string s, std::string k) -> Op {
        return [=](const std::string& p) { return DeleteKey(p, s, k); };
    };
    auto deleteSection = [](std::string s) -> Op {
        return [=](const std::string& p) { return DeleteSection(p, s); };
    };
    struct Case {
        const char* name;
        std::optional<std::string> before;
        Op op;
        std::optional<std::string> after;
    };
    // Rules the cases show: a replaced key line is rewritten as name=value with no blanks, and its
    // trailing comment is dropped. The stored spelling and that line's CR LF are kept. A new key
    // goes after the section's last non-blank line. A new section is added after exactly one blank
    // line. New lines take the file's line ending. Only the first duplicate section or key is
    // touched.
    const Case cases[] = {
        {"replace keeps every other byte and the key's spelling",
         "; head\r\n[A]\r\n  key = old ; c\r\nother=1\n\n# tail", write("a", "KEY", "new"),
         "; head\r\n[A]\r\nkey=new\r\nother=1\n\n# tail"},
        {"new key after the section's last non-blank line", "[A]\nx=1\n\n[B]\ny=2\n",
         write("a", "z", "3"), "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"commented-out key is not the key", "[A]\n;x=1\n", write("A", "x", "2"),
         "[A]\n;x=1\nx=2\n"},
        {"last line without ending", "[A]", write("A", "k", "v"), "[A]\nk=v\n"},
        {"missing section appended after a blank line", "[A]\nx=1\n", write("B", "k", "v"),
         "[A]\nx=1\n\n[B]\nk=v\n"},
        {"no second blank line", "[A]\nx=1\n\n", write("B", "k", "v"), "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new lines use the file's ending", "[A]\r\nx=1\r\n", write("B", "k", "v"),
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"missing file created", std::nullopt, write("A", "k", "v"), "[A]\nk=v\n"},
        {"first duplicate section replaced", "[A]\nx=1\n[a]\nx=2\n", write("A", "x", "9"),
         "[A]\nx=9\n[a]\nx=2\n"},
        {"first duplicate section extended", "[A]\nx=1\n[a]\nx=2\n", write("A", "y", "1"),
         "[A]\nx=1\ny=1\n[a]\nx=2\n"},
        {"ANSI value written as UTF-8", std::nullopt, write("\xC5", "Plats", "G\xE4vle \x80"),
         "[Å]\nPlats=Gävle €\n"},
        {"Windows-1252 file becomes UTF-8 throughout", "[A]\nort=G\xE4vle\n", write("A", "k", "v"),
         "[A]\nort=Gävle\nk=v\n"},
        {"BOM kept", "\xEF\xBB\xBF[A]\nk=1\n", write("A", "k", "2"), "\xEF\xBB\xBF[A]\nk=2\n"},
        {"value with blanks quoted to read back", std::nullopt, write("A", "k", " x "),
         "[A]\nk=\" x \"\n"},
        {"quoted value quoted again", std::nullopt, write("A", "k", "'x'"), "[A]\nk=\"'x'\"\n"},
        {"delete the first key only", "[A]\nx=1\ny=2\nx=3\n[B]\nx=4\n", deleteKey("a", "X"),
         "[A]\ny=2\nx=3\n[B]\nx=4\n"},
        {"delete a missing key", "[A]\nx=1\n", deleteKey("A", "y"), "[A]\nx=1\n"},
        {"delete a key from a missing file", std::nullopt, deleteKey("A", "x"), std::nullopt},
        {"delete the first section only", "; top\n[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n",
         deleteSection("a"), "; top\n[B]\ny=2\n[a]\nz=3\n"},
        {"delete a missing section", "[A]\nx=1\n", deleteSection("B"), "[A]\nx=1\n"},
        {"delete a section from a missing file", std::nullopt, deleteSection("A"), std::nullopt},
    };
    // Each case expects success; after it, the folder must hold just test.ini, or nothing when the
    // file should not exist, so the temporary file was renamed into place.
    for (const Case& c : cases) {
        Put(c.before);
        EXPECT_TRUE(c.op(path_)) << c.name;
        EXPECT_EQ(Contents(), c.after) << c.name;
        // The temporary file was renamed into place, not left behind.
        EXPECT_EQ(Entries(),
                  c.after ? std::vector<std::string>{"test.ini"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(IniTest, WrittenValuesReadBack) {
    // Each value must read back unchanged: "  padded  " survives trimming only if the writer
    // quotes it, "\"q\"" needs a second pair of quotes because reading strips one pair, and the
    // two high bytes must pass through UTF-8 and back.
    for (const std::string value : {"", "plain", "  padded  ", "\"q\"", "'q'", "a=b", "\xE5\x80"}) {
        ASSERT_TRUE(WriteString(path_, "S", "K", value));
        EXPECT_EQ(ReadString(path_, "S", "K", "DEF"), value);
    }
}

TEST_F(IniTest, RewriteKeepsPermissionsAndFollowsLinks) {
    // path_ becomes a relative symlink to real.ini in the same folder, which has mode 0640 and not
    // the default.
    const std::string target = dir_ + "/real.ini";
    std::ofstream(target) << "[A]\nx=1\n";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.ini", path_.c_str()), 0);

    ASSERT_TRUE(WriteString(path_, "A", "x", "2"));
    // The link must still be a link, the new text must be read through it, and the target must
    // keep 0640. So the write replaced the target and carried its mode over, and did not swap a
    // new regular file in for the link.
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(Contents(), "[A]\nx=2\n");
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniTest, FailedWriteLeavesTheOriginal) {
    const std::string original = "[A]\nx=1\n";
    Put(original);
    // Something in the way of the temporary file makes the write fail for any user.
    const std::string blocker = path_ + ".tmp-" + std::to_string(::getpid());
    ASSERT_TRUE(std::filesystem::create_directory(blocker));
    EXPECT_FALSE(WriteString(path_, "A", "x", "2"));
    // All three edits need the temporary file, so each must report false and leave the original
    // bytes.
    EXPECT_FALSE(DeleteKey(path_, "A", "x"));
    EXPECT_FALSE(DeleteSection(path_, "A"));
    EXPECT_EQ(Contents(), original);
    // The blocker is removed so that the refusals below come from the text checks, not from the
    // blocked temporary name.
    std::filesystem::remove(blocker);

    // Texts that cannot be one line of the file are refused rather than written.
    EXPECT_FALSE(WriteString(path_, "A", "x", "two\nlines"));
    // A "=" in the key would make it read back as key "k" with value "y=v".
    EXPECT_FALSE(WriteString(path_, "A", "k=y", "v"));
    // A "]" in a section name would end the header early on reading.
    EXPECT_FALSE(WriteString(path_, "A]", "k", "v"));
    // An empty key is refused by IsStorableKeyName.
    EXPECT_FALSE(WriteString(path_, "A", "", "v"));
    EXPECT_EQ(Contents(), original);
    // Refused writes create no temporary file either.
    EXPECT_EQ(Entries(), std::vector<std::string>{"test.ini"});
}

// A folder without write permission stops every user but root; a file made read-only stops
// root too (CI runs as root), though the folder would allow the rename.
TEST_F(IniTest, UnwritableFolderOrReadOnlyFileLeavesTheOriginal) {
    // bindsRoot marks the one obstruction that also holds under root, so that case still runs in
    // CI as root.
    struct Case {
        const char* what;
        bool bindsRoot;
        std::string obstructed;  // made read-only for the write
    };
    const Case cases[] = {
        {"a folder without write permission", false, dir_},
        {"a read-only file", true, path_},
    };
    const std::string original = "[A]\nx=1\n";
    for (const Case& c : cases) {
        // The folder case is skipped under root, because root may create and rename files in a
        // 0555 folder.
        if (!c.bindsRoot && ::geteuid() == 0) continue;  // permissions do not bind root
        Put(original);
        // 0555 keeps the folder readable and searchable but forbids creating or renaming entries
        // in it; 0444 leaves the folder writable and only makes the file read-only.
        ASSERT_EQ(::chmod(c.obstructed.c_str(), c.obstructed == dir_ ? 0555 : 0444), 0) << c.what;
        EXPECT_FALSE(WriteString(path_, "A", "x", "2")) << c.what;
        // Modes are restored before checking, because the next case's Put must be able to remove
        // and recreate the file in the folder.
        ASSERT_EQ(::chmod(c.obstructed.c_str(), c.obstructed == dir_ ? 0700 : 0644), 0) << c.what;
        EXPECT_EQ(Contents(), original) << c.what;
        EXPECT_EQ(Entries(), std::vector<std::string>{"test.ini"}) << c.what;
    }
}

// Each text is checked as a key name and as a value: values refuse only CR, LF and NUL, while
// names also refuse "=", emptiness and a leading "[", ";" or "#" after blanks ("   " counts as
// empty). The NUL case builds its string with an explicit length of 3, because a literal alone
// would stop at the NUL.
TEST(IniStorable, NamesThatAReaderWouldTakeForSomethingElseAreNotStorable) {
    struct Case {
        std::string text;
        bool key, value;
    };
    const Case cases[] = {
        {"Natt", true, true},
        {"6=O0902*GT81", false, true},   // a value may hold "="; a name may not
        {"", false, true},
        {"   ", false, true},
        {"[General]", false, true},
        {"  ;x", false, true},
        {"#x", false, true},
        {"a;b#c[d", true, true},         // only at the start do they mean something
        {"a\rb", false, false},
        {"a\nb", false, false},
        {std::string("a\0b", 3), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStorableKeyName(c.text), c.key) << c.text;
        EXPECT_EQ(IsStorableValue(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace platform::ini
