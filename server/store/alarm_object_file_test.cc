// "AlarmObjects.dat" on disk: upgrades, damaged files, saving only what changed.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "server/base/log.h"
#include "server/store/alarm_object_format.h"
#include "server/store/alarm_source.h"
#include "tests/support/eventually.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace {

using heraldon::AlarmObject;
using heraldon::AlarmSource;
using heraldon::AlarmSourceSettings;
using heraldon::alarm_file::kHeaderSize;
using heraldon::alarm_file::kRecordSize;
using testing_support::Bytes;
using testing_support::GetLe;
using testing_support::PutLe;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// The header is kHeaderSize bytes, zero-filled, with little-endian fields: version at 0, record
// count at 4, enabled flag at 8 and a 64-bit cleanup value at 12. The upgrade test checks that the
// cleanup value survives and that a 0 enabled flag comes back as 1.
Bytes Header(uint32_t version, uint32_t count, uint32_t enabled = 1, int64_t cleanup = 1234567) {
    Bytes h(kHeaderSize, '\0');
    PutLe(h, 0, version, 4);
    PutLe(h, 4, count, 4);
    PutLe(h, 8, enabled, 4);
    PutLe(h, 12, static_cast<uint64_t>(cleanup), 8);
    return h;
}

// Encodes one record in the current layout, kRecordSize bytes, from a fresh object carrying the
// tag and handle. With inUse 0 it also gets the removed state, as a removed record is stored.
Bytes Record(const std::string& tag, uint32_t handle, int32_t inUse = 1) {
    AlarmObject o = AlarmObject::New();
    heraldon::SetText(o.Tag, tag);
    o.SCADAHandle = handle;
    o.InUse = inUse;
    if (inUse == 0) o.State = heraldon::kStateRemoved;
    uint8_t r[kRecordSize];
    o.EncodeTo(r);
    return Bytes(reinterpret_cast<char*>(r), kRecordSize);
}

// The process-wide store hooks a test sets, put back as they were however the test ends (an
// ASSERT returns early): a hook left behind would reach into a finished test's locals from
// the next test. Declared after the locals its hooks capture, so it goes first.
class ScopedSourceHooks {
public:
    // The hooks are copied at construction and copied back in the destructor.
    ScopedSourceHooks() : saved_(heraldon::SourceHooks()) {}
    ~ScopedSourceHooks() { heraldon::SourceHooks() = saved_; }
    ScopedSourceHooks(const ScopedSourceHooks&) = delete;
    ScopedSourceHooks& operator=(const ScopedSourceHooks&) = delete;
    // Reaches the live process-wide hooks, not the saved copy, so an assignment through it takes
    // effect at once.
    heraldon::AlarmSourceHooks* operator->() { return &heraldon::SourceHooks(); }

private:
    heraldon::AlarmSourceHooks saved_;
};

class AlarmObjectFile : public ::testing::Test {
protected:
    // Each test gets its own plant and log folders, and the log goes to the log folder so LogText
    // can search what was logged.
    AlarmObjectFile() {
        std::filesystem::create_directories(temp_ / "Plant");
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
    }
    // Runs before temp_ is destroyed, so the log lets go of the folder before it is removed.
    ~AlarmObjectFile() override { heraldon::TheLog().Configure("", 0, false); }

    // Each call makes a fresh source with index 1 that reads the same file, so a second source
    // reloads what the first one wrote.
    std::unique_ptr<AlarmSource> Source() {
        AlarmSourceSettings s;
        s.name = "Plant";
        return std::make_unique<AlarmSource>(s, 1, temp_ / "Plant/");
    }
    std::string Path() const { return temp_ / "Plant/AlarmObjects.dat"; }
    std::string LogText() const { return testing_support::LogFolderText(temp_ / "logs"); }

    TempFolder temp_;
};

TEST_F(AlarmObjectFile, OlderVersionsAreUpgradedInPlaceKeepingTheirBytes) {
    for (uint32_t version : {0x1002u, 0x1003u, 0x1004u}) {
        size_t oldSize = heraldon::alarm_file::RecordSizeOf(version);
        // Seeded with the version, so each run writes the same bytes.
        std::mt19937 random(version);
        std::vector<Bytes> old;
        // Written disabled; the upgrade must turn it on.
        Bytes file = Header(version, 3, 0);
        for (int n = 0; n < 3; ++n) {
            Bytes r(oldSize, '\0');
            for (char& c : r) c = static_cast<char>(random());
            // Fields the loader sets itself or depends on: a plain tag and, where the old
            // layout reaches it, InUse 1.
            for (size_t i = 4; i < 84; ++i) r[i] = i < 10 ? static_cast<char>('a' + n) : '\0';
            // InUse sits at 1792 and is set only in old layouts longer than 1796 bytes; in shorter
            // ones the upgrade itself must supply it.
            if (oldSize > 1796) PutLe(r, 1792, 1, 4);
            old.push_back(r);
            file += r;
        }
        WriteFile(Path(), file);

        auto source = Source();
        ASSERT_TRUE(source->Load()) << std::hex << version;
        Bytes upgraded = ReadFile(Path());
        // The file now holds the same three records at the current record size.
        ASSERT_EQ(upgraded.size(), kHeaderSize + 3 * kRecordSize) << std::hex << version;
        EXPECT_EQ(GetLe(upgraded, 0, 4), 0x1005u);
        EXPECT_EQ(GetLe(upgraded, 4, 4), 3u);
        EXPECT_EQ(GetLe(upgraded, 8, 4), 1u) << "an upgraded source is enabled";
        EXPECT_EQ(GetLe(upgraded, 12, 8), 1234567u);
        for (int n = 0; n < 3; ++n) {
            size_t at = kHeaderSize + n * kRecordSize;
            // Each old record's bytes are kept unchanged as the start of its new, longer record.
            EXPECT_EQ(upgraded.substr(at, oldSize), old[n]) << std::hex << version << " record " << n;
            EXPECT_EQ(GetLe(upgraded, at + 1792, 4), 1u) << "InUse";
        }
        EXPECT_EQ(source->inUse.size(), 3u);
        EXPECT_TRUE(source->removed.empty());
        // Formats the version as four lowercase hex digits, so 0x1003 gives "alarm file has
        // version 0x1003, it will be updated to version 0x1005.".
        EXPECT_NE(LogText().find("alarm file has version 0x" + [&] {
            char v[8];
            snprintf(v, sizeof v, "%04x", version);
            return std::string(v);
        }() + ", it will be updated to version 0x1005."), std::string::npos);
    }
}

// One damaged file, the number of records the loader must keep, and text the log must hold.
struct Damage {
    const char* what;
    Bytes file;
    size_t recordsKept;
    const char* logged;  // "" when nothing is logged
};

// Every case must end as a valid version 0x1005 file holding the header plus the kept records. The
// "one byte too long" message gives 6640 as the length for two records. The old-version case keeps
// two records because two 2804-byte records are all the file holds.
TEST_F(AlarmObjectFile, DamagedFilesKeepEveryWholeRecordOrAreRecreated) {
    const Bytes two = Record("A", 1) + Record("B", 2);
    const Damage cases[] = {
        {"shorter than a header", Bytes(500, 'x'), 0, ""},
        {"newer version", Header(0x1006, 2) + two, 0,
         "alarm file has version 0x1006 but we can only handle version 0x1005. The file will be "
         "recreated."},
        {"unknown old version", Header(0x1001, 2) + two, 0,
         "Unknown file version, file will be recreated"},
        {"longer than its count (crash before the header)", Header(0x1005, 1) + two, 2,
         "The file was repaired and keeps its 2 whole records."},
        {"one byte too long", Header(0x1005, 2) + two + "z", 2,
         "was expected to be 6640 bytes long. The file was repaired"},
        {"count beyond the file", Header(0x1005, 5) + two, 2, "keeps its 2 whole records"},
        {"count beyond any handle", Header(0x1005, 0x1000000) + two, 2, "keeps its 2 whole records"},
        {"old version whose count overstates the file", Header(0x1004, 9) + Bytes(2 * 2804, '\0'), 2,
         "it will be updated to version 0x1005."},
    };
    for (const Damage& c : cases) {
        // A fresh log folder for each case, so LogText holds only this case's messages and the
        // silent case can check for an empty log.
        std::filesystem::remove_all(temp_ / "logs");
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);  // a fresh day file
        WriteFile(Path(), c.file);
        auto source = Source();
        ASSERT_TRUE(source->Load()) << c.what;
        EXPECT_EQ(source->ObjectCount(), static_cast<int64_t>(c.recordsKept)) << c.what;
        Bytes after = ReadFile(Path());
        EXPECT_EQ(after.size(), kHeaderSize + c.recordsKept * kRecordSize) << c.what;
        EXPECT_EQ(GetLe(after, 0, 4), 0x1005u) << c.what;
        EXPECT_EQ(GetLe(after, 4, 4), c.recordsKept) << c.what;
        if (c.logged[0] != '\0') {
            EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.what << "\n" << LogText();
        } else {
            EXPECT_EQ(LogText(), "") << c.what;
        }
    }
}

TEST_F(AlarmObjectFile, SaveWritesOnlyChangedRecordsAndFixesHeaderAndLength) {
    WriteFile(Path(), Header(0x1005, 3) + Record("A", 1) + Record("B", 2) + Record("C", 3));
    auto source = Source();
    ASSERT_TRUE(source->Load());
    std::vector<std::pair<int64_t, size_t>> mirrored;
    ScopedSourceHooks hooks;
    hooks->mirrorWrite = [&](AlarmSource&, int64_t offset, const uint8_t*, size_t size) {
        mirrored.emplace_back(offset, size);
    };

    // The hook records nothing, so this save made no write at all.
    source->Save(false, 1);  // nothing changed: no write at all
    EXPECT_TRUE(mirrored.empty());

    Bytes before = ReadFile(Path());
    // Lower case works because tag lookups ignore case.
    AlarmObject* b = source->inUse.FindByTag("b");
    ASSERT_NE(b, nullptr);
    heraldon::SetText(b->Name, "Pump B");
    b->MarkChanged();
    source->Save(false, 1);
    Bytes after = ReadFile(Path());
    ASSERT_EQ(after.size(), before.size());
    // B is the second record (record 1), so it starts one record after the header.
    size_t recordB = kHeaderSize + kRecordSize;
    EXPECT_EQ(after.substr(0, recordB), before.substr(0, recordB));
    EXPECT_EQ(after.substr(recordB + kRecordSize), before.substr(recordB + kRecordSize));
    // The name field starts 84 bytes into the record.
    EXPECT_EQ(after.substr(recordB + 84, 6), "Pump B");
    // Exactly two writes, in order: B's record, then the header.
    EXPECT_EQ(mirrored, (std::vector<std::pair<int64_t, size_t>>{{recordB, kRecordSize}, {0, kHeaderSize}}));

    AlarmObject* d = source->PlaceNewObject(std::make_unique<AlarmObject>(AlarmObject::New()));
    ASSERT_NE(d, nullptr);
    // The loaded records are 0 to 2, so the new object gets the next one, 3.
    EXPECT_EQ(d->FileRecord, 3);
    d->MarkChanged();
    source->Save(false, 0);
    after = ReadFile(Path());
    // The save also grows the file and the header count to four records.
    EXPECT_EQ(after.size(), kHeaderSize + 4 * kRecordSize);
    EXPECT_EQ(GetLe(after, 4, 4), 4u);
}

TEST_F(AlarmObjectFile, ASteppedSaveLetsOthersInAndCountsOnlyWrittenRecords) {
    auto source = Source();
    ASSERT_TRUE(source->Load());
    auto place = [&](const std::string& tag) {
        auto object = std::make_unique<AlarmObject>(AlarmObject::New());
        heraldon::SetText(object->Tag, tag);
        source->PlaceNewObject(std::move(object))->MarkChanged();
    };
    // Enough changed objects that the save needs several steps.
    for (int i = 0; i < 3000; ++i) place("T" + std::to_string(i));

    heraldon::FairRecursiveMutex dataLock;
    // The test holds the data lock, as a caller of SaveInSteps would.
    std::unique_lock<heraldon::FairRecursiveMutex> lock(dataLock);
    // Waits for the lock while the save runs: it must get in between two steps, and what
    // it does there must neither be lost nor leave the file counting missing records.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        std::unique_lock<heraldon::FairRecursiveMutex> guard(dataLock);
        // The save lets go while it lists the records, too; this waits for a let-go
        // after T0's record was taken for writing (the lock is handed over in turn).
        while (source->inUse.FindByTag("T0")->Changed == 1) {
            // Letting go and taking the lock again gives the save its turn, since the lock hands
            // over in turn.
            guard.unlock();
            guard.lock();
        }
        // The N objects are placed and T0 is changed after T0's record was taken for this save.
        for (int i = 0; i < 2500; ++i) place("N" + std::to_string(i));
        heraldon::SetText(source->inUse.FindByTag("T0")->Name, "late");
        source->inUse.FindByTag("T0")->MarkChanged();
        entered = true;
    });
    // The other thread must already be queued on the lock before the save starts.
    EXPECT_TRUE(testing_support::Eventually([&] { return dataLock.Waiting() == 1; }, 10000)) << "never waited";
    source->SaveInSteps(lock, 0);
    // The test thread held the lock until the save returned, so the other thread can only have run
    // between two of its steps.
    EXPECT_TRUE(entered.load());
    lock.unlock();
    other.join();

    AlarmObject* first = source->inUse.FindByTag("T0");
    EXPECT_EQ(first->Changed, 1) << "changed after its step: kept for the next save";
    auto reloaded = Source();
    ASSERT_TRUE(reloaded->Load());
    // 3000 T objects plus 2500 N objects: records placed in the middle of the save were written by
    // that same save, and the header counts them.
    ASSERT_EQ(reloaded->ObjectCount(), 5500);
    EXPECT_NE(reloaded->inUse.FindByTag("N2499"), nullptr);
    // The file holds the T0 record as taken, before the late change.
    EXPECT_EQ(std::string(reloaded->inUse.FindByTag("T0")->Name), "");

    // The change kept for later is written by the next save.
    source->Save(false, 0);
    reloaded = Source();
    ASSERT_TRUE(reloaded->Load());
    EXPECT_EQ(std::string(reloaded->inUse.FindByTag("T0")->Name), "late");
}

// The periodic passes over every object (listing a save's changed records, the disable
// expiry) let the alarm data lock go between steps: with a million objects every source's
// events would otherwise wait for the whole pass.
TEST_F(AlarmObjectFile, PassesOverEveryObjectLetOthersInBetweenSteps) {
    constexpr int kObjects = 10000;
    struct Case {
        const char* what;
        std::function<void(AlarmSource&, std::unique_lock<heraldon::FairRecursiveMutex>&)> pass;
        int mostCallsBeforeOthers;  // of the hook the pass calls under the lock
    };
    // The save must let others in before its first write; the expiry pass may make up to half its
    // calls first.
    const Case cases[] = {
        {"save", [](AlarmSource& s, auto& lock) { s.SaveInSteps(lock, 1); }, 0},
        {"disable expiry", [](AlarmSource& s, auto& lock) { s.CheckDisableExpiry(lock); }, kObjects / 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Path());
        auto source = Source();
        ASSERT_TRUE(source->Load());
        // The expiry hook is counted only with the source marked running; the save runs either
        // way.
        source->running = 1;
        for (int i = 0; i < kObjects; ++i) {
            auto object = std::make_unique<AlarmObject>(AlarmObject::New());
            heraldon::SetText(object->Tag, "T" + std::to_string(i));
            object->DisabledExpireTime = 1;
            source->PlaceNewObject(std::move(object))->MarkChanged();
        }
        std::atomic<int> calls{0};
        ScopedSourceHooks hooks;
        // Both hooks add to one counter, so one test body serves either pass.
        hooks->mirrorWrite = [&](AlarmSource&, int64_t, const uint8_t*, size_t) { ++calls; };
        hooks->sendAutoEnable = [&](AlarmSource&, AlarmObject&) { ++calls; };

        heraldon::FairRecursiveMutex dataLock;
        std::unique_lock<heraldon::FairRecursiveMutex> lock(dataLock);
        // Stays -1 until the other thread gets the lock; the check on it shows the thread did get
        // in.
        std::atomic<int> callsWhenIn{-1};
        std::thread other([&] {
            std::lock_guard<heraldon::FairRecursiveMutex> guard(dataLock);
            callsWhenIn = calls.load();
        });
        EXPECT_TRUE(testing_support::Eventually([&] { return dataLock.Waiting() == 1; }, 10000)) << c.what;
        c.pass(*source, lock);
        lock.unlock();
        other.join();
        EXPECT_GE(callsWhenIn.load(), 0) << c.what;
        EXPECT_LE(callsWhenIn.load(), c.mostCallsBeforeOthers) << c.what;
        // The pass still reached every object after letting others in.
        EXPECT_GE(calls.load(), kObjects) << c.what << ": every object was still reached";
    }
}

TEST_F(AlarmObjectFile, RemovedObjectKeepsItsRecordAndComesBackUnderTheSameHandle) {
    WriteFile(Path(), Header(0x1005, 3) + Record("A", 1) + Record("B", 2) + Record("C", 3));
    auto source = Source();
    ASSERT_TRUE(source->Load());
    // MoveToRemoved returns the object's place in the removed list.
    AlarmObject* b = source->MoveToRemoved(source->inUse.FindByTag("B"));
    ASSERT_NE(b, nullptr);
    b->InUse = 0;
    b->State = heraldon::kStateRemoved;
    b->MarkChanged();
    // Closing writes the changed record, so the next load finds B stored as removed.
    source->Close(true);

    auto again = Source();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->inUse.size(), 2u);
    AlarmObject* back = again->removed.FindByTag("b");
    ASSERT_NE(back, nullptr);
    // The removed object keeps its file record, 1.
    EXPECT_EQ(back->FileRecord, 1);
    back = again->MoveToInUse(back);
    EXPECT_EQ(back->FileRecord, 1);
    EXPECT_EQ(again->inUse.FindByRecord(1), back);
    // Moving it back keeps record 1, so the count is again three.
    EXPECT_EQ(again->ObjectCount(), 3);
}

TEST_F(AlarmObjectFile, UnopenableFileKeepsObjectsInMemoryAndSavesThemOnceItOpens) {
    // With no plant folder the file cannot be opened.
    std::filesystem::remove_all(temp_ / "Plant");
    auto source = Source();
    EXPECT_FALSE(source->Load());
    for (const char* tag : {"A", "B"}) {
        auto object = std::make_unique<AlarmObject>(AlarmObject::New());
        heraldon::SetText(object->Tag, tag);
        // Objects placed in memory still get records 0 and 1, for a later save.
        ASSERT_NE(source->PlaceNewObject(std::move(object)), nullptr);
    }
    source->Save(true, 0);  // no file: nothing happens, nothing is lost
    EXPECT_FALSE(source->ReopenObjectFile());

    std::filesystem::create_directories(temp_ / "Plant");
    ASSERT_TRUE(source->ReopenObjectFile());
    source->Save(false, 0);
    source->Close(true);

    auto again = Source();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->inUse.size(), 2u);
    ASSERT_NE(again->inUse.FindByTag("B"), nullptr);
    // B is saved under the record number it got while the file was missing.
    EXPECT_EQ(again->inUse.FindByTag("B")->FileRecord, 1);
}

// A file that could not be opened when the source started was never read: its records and
// those numbered since in memory would share record numbers. It must never be written
// over: read as at start while nothing is numbered yet, set aside whole (under a name the
// log states) once something is. A folder in the file's place keeps it from opening, also
// for root.
TEST_F(AlarmObjectFile, AFileThatCouldNotBeReadAtStartIsNeverWrittenOver) {
    const Bytes stored = Header(0x1005, 3) + Record("S1", 1) + Record("S2", 2) + Record("S3", 3);
    for (int reported : {0, 1}) {
        SCOPED_TRACE(testing::Message() << reported << " objects reported meanwhile");
        std::filesystem::remove_all(temp_ / "Plant");
        // A folder at the file's path keeps the file from opening.
        std::filesystem::create_directories(Path());
        auto source = Source();
        EXPECT_FALSE(source->Load());
        for (int i = 0; i < reported; ++i) {
            auto object = std::make_unique<AlarmObject>(AlarmObject::New());
            heraldon::SetText(object->Tag, "NEW");
            ASSERT_NE(source->PlaceNewObject(std::move(object)), nullptr);
        }

        // A minute later the file is there and opens.
        std::filesystem::remove(Path());
        WriteFile(Path(), stored);
        ASSERT_TRUE(source->ReopenObjectFile());
        source->Save(false, 0);
        source->Close(true);

        auto again = Source();
        ASSERT_TRUE(again->Load());
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(temp_ / "Plant")) {
            std::string name = entry.path().filename();
            if (entry.is_regular_file() && name != "AlarmObjects.dat") aside.push_back(entry.path());
        }
        if (reported == 0) {
            // Read as at start: the stored objects are the source's, nothing set aside.
            EXPECT_EQ(source->inUse.size(), 3u);
            EXPECT_EQ(again->inUse.size(), 3u);
            EXPECT_NE(again->inUse.FindByTag("S3"), nullptr);
            EXPECT_TRUE(aside.empty());
        } else {
            // With one object reported, record 0 was already given to NEW and would clash with S1.
            // The stored file is set aside whole, and the new file holds only NEW.
            EXPECT_EQ(again->inUse.size(), 1u);
            EXPECT_NE(again->inUse.FindByTag("NEW"), nullptr);
            ASSERT_EQ(aside.size(), 1u) << "the stored records were written over";
            EXPECT_EQ(ReadFile(aside[0]), stored);
            // The log names the path of the file that was set aside.
            EXPECT_NE(LogText().find(aside[0]), std::string::npos) << LogText();
        }
    }
}

TEST(SourceForHandle, TopByteIsTheUnsignedSourceIndex) {
    std::vector<std::unique_ptr<AlarmSource>> sources;
    for (int i = 0; i < 3; ++i) sources.push_back(std::make_unique<AlarmSource>(AlarmSourceSettings{}, i, "/x/"));
    int32_t record = 0;
    // The top byte picks the source and the low three bytes are the record: 0x02000005 gives
    // source 2, record 5.
    EXPECT_EQ(heraldon::SourceForHandle(sources, 0x02000005, &record), sources[2].get());
    EXPECT_EQ(record, 5);
    // Top byte 3 with only three sources (0 to 2) finds no source.
    EXPECT_EQ(heraldon::SourceForHandle(sources, 0x03000000), nullptr);
    // As int32 this handle is negative, but its top byte is read unsigned as 255, so there is no
    // such source.
    EXPECT_EQ(heraldon::SourceForHandle(sources, 0xFF000001, &record), nullptr) << "negative handle";
    // The record is still filled in when no source matches.
    EXPECT_EQ(record, 1);
}

}  // namespace
