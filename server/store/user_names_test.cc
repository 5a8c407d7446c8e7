// "UserNames.dat": names keep their numbers for good, whatever the file went through.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/base/log.h"
#include "server/store/user_names.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace {

using heraldon::UserNameStore;
using testing_support::Bytes;
using testing_support::PutLe;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Header and record sizes as the store lays them out: 2 names make a 1024 + 2 * 256 = 1536 byte
// file, and 3 names make 1792.
constexpr size_t kHeader = 1024;
constexpr size_t kRecord = 256;

// Version and count are little-endian in the first 8 bytes; the other 1016 header bytes stay zero.
Bytes Header(uint32_t version, uint32_t count) {
    Bytes h(kHeader, '\0');
    PutLe(h, 0, version, 4);
    PutLe(h, 4, count, 4);
    return h;
}

// The name is padded with zero bytes to a full record; a name of at most 255 characters leaves at
// least one zero at the end.
Bytes NameRecord(const std::string& name) {
    Bytes r(kRecord, '\0');
    r.replace(0, name.size(), name);
    return r;
}

Bytes NameRecords(const std::vector<std::string>& names) {
    Bytes all;
    for (const std::string& name : names) all += NameRecord(name);
    return all;
}

class UserNames : public ::testing::Test {
protected:
    UserNames() {
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
    }
    ~UserNames() override { heraldon::TheLog().Configure("", 0, false); }

    std::string Path() const { return temp_ / "UserNames.dat"; }
    std::string LogText() const { return testing_support::LogFolderText(temp_ / "logs"); }
    // Starts the log afresh; configuring it again lets go of the file it holds open.
    void ClearLog() {
        heraldon::TheLog().Flush();
        std::filesystem::remove_all(temp_ / "logs");
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
    }
    // The names a fresh store reads from the file.
    std::vector<std::string> NamesOnDisk() {
        // A fresh store is used, so the names come from the file and not from the memory of the
        // store under test.
        UserNameStore reread;
        reread.Load(Path());
        std::vector<std::string> names;
        for (size_t i = 0; i < reread.Count(); ++i) names.push_back(reread.UserNameAt(static_cast<int>(i)));
        return names;
    }

    TempFolder temp_;
};

// A missing file is created at load with version 0x3001, a zero count and no records, exactly 1024
// bytes.
TEST_F(UserNames, AMissingFileIsCreatedEmptyAtLoad) {
    UserNameStore store;
    store.Load(Path());
    Bytes file = ReadFile(Path());
    EXPECT_EQ(file, Header(0x3001, 0));
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_NE(LogText().find("Read 0 User Names"), std::string::npos) << LogText();
}

TEST_F(UserNames, EachNameIsStoredOnceAndKeepsItsNumber) {
    UserNameStore store;
    store.Load(Path());
    // A null name and an empty name both return -1 and append nothing, so "anna" still gets number
    // 0.
    EXPECT_EQ(store.GetUserNameIndex(nullptr), -1);
    EXPECT_EQ(store.GetUserNameIndex(""), -1);
    EXPECT_EQ(store.GetUserNameIndex("anna"), 0);
    EXPECT_EQ(store.GetUserNameIndex("bert"), 1);
    // A second lookup finds the stored name and appends no second record, as the file contents
    // below confirm.
    EXPECT_EQ(store.GetUserNameIndex("anna"), 0);
    EXPECT_EQ(store.GetUserNameIndex("Anna"), 2) << "names compare with case";
    EXPECT_EQ(store.UserNameAt(1), "bert");
    EXPECT_EQ(store.UserNameAt(-1), "");
    EXPECT_EQ(store.UserNameAt(3), "");

    // Records follow the header in the order their names were first asked for, and the count in
    // the header matches them.
    EXPECT_EQ(ReadFile(Path()), Header(0x3001, 3) + NameRecords({"anna", "bert", "Anna"}));
    EXPECT_NE(LogText().find("Appended new User Name 'Anna' to UserNames.dat"), std::string::npos);
    EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"anna", "bert", "Anna"}));

    // A later run finds the old numbers and goes on after them.
    UserNameStore later;
    // A new store on the same file takes over numbers 0 to 2, so "carl" gets 3.
    later.Load(Path());
    EXPECT_EQ(later.GetUserNameIndex("bert"), 1);
    EXPECT_EQ(later.GetUserNameIndex("carl"), 3);
}

TEST_F(UserNames, ANameFillsAtMost255Characters) {
    UserNameStore store;
    store.Load(Path());
    const std::string longest(255, 'x');
    // 255 characters fill a record except for its last byte, which stays zero, so the name is
    // accepted.
    EXPECT_EQ(store.GetUserNameIndex(longest.c_str()), 0);
    const Bytes before = ReadFile(Path());
    EXPECT_EQ(before, Header(0x3001, 1) + NameRecord(longest));

    const std::string tooLong(256, 'y');
    // The lookup reads at most 256 characters and the append refuses a name of 256 or more, so -1
    // comes back and the file stays byte for byte the same.
    EXPECT_EQ(store.GetUserNameIndex(tooLong.c_str()), -1);
    EXPECT_EQ(store.Count(), 1u);
    EXPECT_EQ(ReadFile(Path()), before);
    EXPECT_EQ(NamesOnDisk(), std::vector<std::string>{longest});
}

// One damaged file: the names a load must keep and the log lines it must write.
struct Damage {
    const char* what;
    Bytes file;
    std::vector<std::string> kept;
    std::vector<const char*> logged;  // none: nothing but the count may be logged
};

TEST_F(UserNames, DamagedFilesKeepEveryWholeNameOrAreRecreated) {
    const std::vector<std::string> two = {"anna", "bert"};
    const std::vector<std::string> three = {"anna", "bert", "carl"};
    // Traced through the load: a 1023-byte file is shorter than a header and is reset silently.
    // Version 0x3002 or 0x3000 also resets it to empty. With a count of 3 but two records, the
    // file is 1536 bytes where 1792 were expected, so 2 names are kept. 0xFFFFFFFF reads as -1,
    // which fails the count check, and (1536 - 1024) / 256 keeps 2. The 100 trailing bytes give
    // (1636 - 1024) / 256 = 2, so the partial record is cut off.
    const Damage cases[] = {
        {"shorter than a header", Bytes(1023, 'x'), {}, {}},
        {"newer version", Header(0x3002, 2) + NameRecords(two), {},
         {"UserNames.dat has version 0x3002 but we can only handle version 0x3001. The file will be "
          "recreated."}},
        {"older version", Header(0x3000, 2) + NameRecords(two), {},
         {"UserNames.dat has version 0x3000, it will be updated to version 0x3001.\r\n",
          "Unknown file version, file will be recreated"}},
        {"count beyond the names", Header(0x3001, 3) + NameRecords(two), two,
         {"UserNames.dat has a length of 1536 bytes but was expected to be 1792 bytes long. The file "
          "was repaired and keeps its 2 whole names."}},
        {"crash between record and header", Header(0x3001, 2) + NameRecords(three), three,
         {"UserNames.dat has a length of 1792 bytes but was expected to be 1536 bytes long. The file "
          "was repaired and keeps its 3 whole names."}},
        {"a part of a record at the end", Header(0x3001, 2) + NameRecords(two) + Bytes(100, 'z'), two,
         {"keeps its 2 whole names."}},
        {"negative count", Header(0x3001, 0xFFFFFFFF) + NameRecords(two), two, {"keeps its 2 whole names."}},
    };
    for (const Damage& c : cases) {
        ClearLog();
        WriteFile(Path(), c.file);
        UserNameStore store;
        store.Load(Path());
        ASSERT_EQ(store.Count(), c.kept.size()) << c.what;
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(store.UserNameAt(static_cast<int>(i)), c.kept[i]) << c.what;
        Bytes after = ReadFile(Path());
        // After the repair the file holds exactly the header with the kept count and the kept
        // records, so any extra or partial bytes are gone.
        EXPECT_EQ(after, Header(0x3001, static_cast<uint32_t>(c.kept.size())) + NameRecords(c.kept)) << c.what;

        std::string log = LogText();
        char count[32];
        std::snprintf(count, sizeof count, "Read %zu User Names", c.kept.size());
        EXPECT_NE(log.find(count), std::string::npos) << c.what << "\n" << log;
        // Where no message is listed, nothing starting with "File " may appear, so a silent reset
        // is checked as well.
        if (c.logged.empty()) {
            EXPECT_EQ(log.find("File "), std::string::npos) << c.what << "\n" << log;
        }
        for (const char* line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        // The next name goes after the kept ones, never over them.
        EXPECT_EQ(store.GetUserNameIndex("new"), static_cast<int>(c.kept.size())) << c.what;
    }
}

// A file that exists but could not be opened at load must not be overwritten from the
// empty list by the first append.
class UnreadableAtLoad : public UserNames {
protected:
    // The "late" folder does not exist at load, so the file cannot be opened then.
    std::string Late() const { return temp_ / "late/UserNames.dat"; }
    // The load fails, leaving the store empty and not marked loaded; the file with two names
    // appears only afterwards.
    void LoadThenMakeTheFileAppear(UserNameStore& store) {
        store.Load(Late());
        EXPECT_EQ(store.Count(), 0u);
        std::filesystem::create_directories(temp_ / "late");
        WriteFile(Late(), Header(0x3001, 2) + NameRecords({"anna", "bert"}));
    }
};

TEST_F(UnreadableAtLoad, ANewNameGoesAfterTheNamesInTheFile) {
    UserNameStore store;
    LoadThenMakeTheFileAppear(store);
    // The store was never loaded, so the lookup reads the file first; "new" therefore gets 2,
    // after "anna" and "bert", and overwrites neither.
    EXPECT_EQ(store.GetUserNameIndex("new"), 2);
    EXPECT_EQ(store.UserNameAt(0), "anna");
    EXPECT_EQ(store.UserNameAt(1), "bert");
    EXPECT_EQ(ReadFile(Late()), Header(0x3001, 3) + NameRecords({"anna", "bert", "new"}));
}

TEST_F(UnreadableAtLoad, ANameAlreadyInTheFileKeepsItsNumber) {
    UserNameStore store;
    LoadThenMakeTheFileAppear(store);
    // The name is found among the names just read, so nothing is appended and the file keeps its
    // two records.
    EXPECT_EQ(store.GetUserNameIndex("bert"), 1);
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_EQ(ReadFile(Late()), Header(0x3001, 2) + NameRecords({"anna", "bert"}));
}

TEST_F(UserNames, TheStoreStopsAtTheLargestNumberARecordCanHold) {
    // A valid file already holding 32767 names, the largest count the store takes.
    Bytes file = Header(0x3001, 32767);
    file.reserve(kHeader + 32767 * kRecord);
    for (int i = 0; i < 32767; ++i) file += NameRecord("n" + std::to_string(i));
    WriteFile(Path(), file);

    UserNameStore store;
    store.Load(Path());
    ASSERT_EQ(store.Count(), 32767u);
    // An existing name is still found at the limit; only new names are refused.
    EXPECT_EQ(store.GetUserNameIndex("n32766"), 32766);
    EXPECT_EQ(store.GetUserNameIndex("one too many"), -1);
    // The second refusal returns -1 as well, so the first one left neither a record nor a changed
    // count behind.
    EXPECT_EQ(store.GetUserNameIndex("one too many"), -1);
    EXPECT_EQ(store.Count(), 32767u);
    // The file size is unchanged, so no refused name wrote a record past the limit.
    EXPECT_EQ(ReadFile(Path()).size(), file.size());
}

// Four writers each look up 40 names while two readers keep walking the list; the lock must keep
// numbers unique and entries whole.
TEST_F(UserNames, ConcurrentLookupsAndReadsAgreeOnEveryNumber) {
    UserNameStore store;
    store.Load(Path());
    constexpr int kWriters = 4, kNamesEach = 40;
    std::atomic<bool> writing{true};
    std::vector<std::vector<int>> indexes(kWriters, std::vector<int>(kNamesEach, -1));
    std::atomic<int> readerMismatches{0};

    // Every name starts with 'w', so a reader that gets an empty or foreign text has seen an entry
    // before it was whole.
    auto name = [](int writer, int n) { return "w" + std::to_string(writer) + "-" + std::to_string(n); };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (writing.load()) {
                size_t count = store.Count();
                for (size_t i = 0; i < count; ++i) {
                    // An entry, once there, is a whole name of the pattern.
                    std::string text = store.UserNameAt(static_cast<int>(i));
                    if (text.empty() || text[0] != 'w') ++readerMismatches;
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 0; n < kNamesEach; ++n) {
                indexes[w][n] = store.GetUserNameIndex(name(w, n).c_str());
                // Another lookup of an earlier name must find it, not append it again.
                store.GetUserNameIndex(name(w, n / 2).c_str());
            }
        });
    }
    for (auto& t : writers) t.join();
    // The readers stop only after every writer has finished, so they watch all the appends.
    writing = false;
    for (auto& t : readers) t.join();

    EXPECT_EQ(readerMismatches.load(), 0);
    // Exactly 4 * 40 = 160 entries, so the repeat lookups added no duplicates.
    ASSERT_EQ(store.Count(), static_cast<size_t>(kWriters * kNamesEach));
    std::set<int> seen;
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kNamesEach; ++n) {
            int index = indexes[w][n];
            ASSERT_GE(index, 0);
            // A number handed to two different names would fail this insert.
            EXPECT_TRUE(seen.insert(index).second) << "number " << index << " given twice";
            EXPECT_EQ(store.UserNameAt(index), name(w, n));
        }
    }
    // The file read back by a fresh store holds the same names in the same order as the memory of
    // the store under test.
    std::vector<std::string> onDisk = NamesOnDisk();
    ASSERT_EQ(onDisk.size(), store.Count());
    for (size_t i = 0; i < onDisk.size(); ++i) EXPECT_EQ(onDisk[i], store.UserNameAt(static_cast<int>(i)));
}

}  // namespace
