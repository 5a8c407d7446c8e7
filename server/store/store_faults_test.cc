// The disk lets the store down: a write fails, comes out short or finds the disk full, or a
// sync fails, in "AlarmObjects.dat", a day file and "UserNames.dat". Whatever the file held
// before stays readable, what could not be written is said in the log, and it is written
// once the disk works again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/alarm_vocabulary.h"
#include "server/base/log.h"
#include "server/store/alarm_source.h"
#include "server/store/historic_files.h"
#include "server/store/historic_query.h"
#include "server/store/user_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace {

using heraldon::AlarmObject;
using heraldon::AlarmSource;
using testing_support::FaultyFileSystem;
using Fault = FaultyFileSystem::Fault;

// Pairs a fault with the text that SCOPED_TRACE shows when a case fails.
struct FaultCase {
    const char* what;
    Fault fault;
};

// The three write faults each test runs through; FailSync is tested on its own.
const FaultCase kWriteFaults[] = {
    {"a failed write", Fault::FailWrite},
    {"a short write", Fault::ShortWrite},
    {"a full disk", Fault::DiskFull},
};

class StoreFaults : public ::testing::Test {
protected:
    // Each test gets a "Plant" source folder with an empty Historic folder and a log folder, so
    // LogText can search what the store logged.
    StoreFaults() {
        std::filesystem::create_directories(temp_ / "Plant/Historic");
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
    }
    // Unconfigures the log so that it no longer writes into the temporary folder once that folder
    // is removed.
    ~StoreFaults() override { heraldon::TheLog().Configure("", 0, false); }

    std::unique_ptr<AlarmSource> Source() {
        heraldon::AlarmSourceSettings s;
        s.name = "Plant";
        // The folder path ends in '/', so the store appends file names such as "AlarmObjects.dat"
        // straight to it.
        return std::make_unique<AlarmSource>(s, 1, temp_ / "Plant/");
    }
    // Flushes first, so lines logged just before the call are already in the files that are read.
    std::string LogText() {
        heraldon::TheLog().Flush();
        return testing_support::LogFolderText(temp_ / "logs");
    }
    // Marks the new object changed, so the next Save has a record to write for it.
    static AlarmObject* Place(AlarmSource& source, const std::string& tag) {
        auto object = std::make_unique<AlarmObject>(AlarmObject::New());
        heraldon::SetText(object->Tag, tag);
        AlarmObject* o = source.PlaceNewObject(std::move(object));
        o->MarkChanged();
        return o;
    }
    std::vector<std::string> StoredTags() {
        std::vector<std::string> tags;
        heraldon::HistoryQuery query;
        // The callback returns true, so the query goes on through every stored event and the tags
        // come back in stored order.
        heraldon::QueryHistoricEvents(temp_ / "Plant/Historic/", query, [&](const heraldon::HistoryAnswer& a) {
            tags.emplace_back(a.record.tag);
            return true;
        });
        return tags;
    }

    testing_support::TempFolder temp_;
};

TEST_F(StoreFaults, AnObjectFileKeepsItsRecordsAndWritesTheFailedOneAtTheNextSave) {
    for (const FaultCase& c : kWriteFaults) {
        SCOPED_TRACE(c.what);
        // Each fault case starts without an object file, so what the previous case wrote cannot
        // hide the current case's result.
        std::filesystem::remove(temp_ / "Plant/AlarmObjects.dat");
        FaultyFileSystem disk;
        {
            auto source = Source();
            ASSERT_TRUE(source->Load());
            Place(*source, "A");
            Place(*source, "B");
            source->Save(true, 0);

            heraldon::SetText(source->inUse.FindByTag("A")->Name, "changed");
            // Only "A" is marked changed, so the failing save has exactly one record to write,
            // which the log line below counts as 1.
            source->inUse.FindByTag("A")->MarkChanged();
            disk.Arm(c.fault, "AlarmObjects.dat");
            source->Save(false, 0);
            EXPECT_TRUE(disk.Tripped());
            EXPECT_NE(LogText().find("AlarmSource 'Plant': 1 alarm object records could not be written"),
                      std::string::npos)
                << LogText();

            // A second source reads the file while the failing one is still alive, showing that
            // "A" and "B" from the first save survived the fault.
            auto onDisk = Source();
            ASSERT_TRUE(onDisk->Load());
            ASSERT_NE(onDisk->inUse.FindByTag("A"), nullptr) << "what was stored before is still there";
            ASSERT_NE(onDisk->inUse.FindByTag("B"), nullptr);
            // The reader's object file is closed before the first source saves again.
            onDisk->objectFile.Close();

            disk.Disarm();
            // "A" is still marked changed after the failed save, so this save writes its new name.
            source->Save(false, 0);  // the disk works again: the change goes out now
        }
        auto reloaded = Source();
        ASSERT_TRUE(reloaded->Load());
        ASSERT_NE(reloaded->inUse.FindByTag("A"), nullptr);
        EXPECT_STREQ(reloaded->inUse.FindByTag("A")->Name, "changed");
        EXPECT_NE(reloaded->inUse.FindByTag("B"), nullptr);
    }
}

TEST_F(StoreFaults, AFailedSyncOfTheObjectFileIsReported) {
    FaultyFileSystem disk;
    auto source = Source();
    ASSERT_TRUE(source->Load());
    Place(*source, "A");
    disk.Arm(Fault::FailSync, "AlarmObjects.dat");
    source->Save(true, 0);
    EXPECT_TRUE(disk.Tripped());
    EXPECT_NE(LogText().find("AlarmSource 'Plant': the alarm file could not be flushed to disk"), std::string::npos)
        << LogText();
}

TEST_F(StoreFaults, ADayFileKeepsItsRecordsWhenAnAppendFails) {
    for (const FaultCase& c : kWriteFaults) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty Historic folder, so StoredTags sees only this case's day
        // file.
        std::filesystem::remove_all(temp_ / "Plant/Historic");
        std::filesystem::create_directories(temp_ / "Plant/Historic");
        FaultyFileSystem disk;
        heraldon::UserNameStore names;
        names.Load(temp_ / "UserNames.dat");
        auto source = Source();
        // One object is reused; only its tag and ActiveTime change between the three events.
        AlarmObject o = AlarmObject::New();
        auto store = [&](const char* tag) {
            heraldon::SetText(o.Tag, tag);
            o.ActiveTime = platform::clock::LocalNow();
            return heraldon::StoreHistoricEvent(*source, o, protocol::kEventActive, names);
        };
        ASSERT_TRUE(store("FIRST"));
        // Armed on ".ahs", so only day-file writes fail and "UserNames.dat" keeps working.
        disk.Arm(c.fault, ".ahs");
        EXPECT_FALSE(store("LOST"));
        EXPECT_TRUE(disk.Tripped());
        disk.Disarm();
        ASSERT_TRUE(store("THIRD"));
        // The day files are closed before the query reads them from the folder.
        heraldon::CloseHistoricFiles(*source);
        // "LOST" is absent and "THIRD" directly follows "FIRST", so the failed append left no
        // partial record between them.
        EXPECT_EQ(StoredTags(), (std::vector<std::string>{"FIRST", "THIRD"}));
        EXPECT_NE(LogText().find("AlarmSource 'Plant': 1 historic events could not be written to the day file"),
                  std::string::npos)
            << LogText();
    }
}

TEST_F(StoreFaults, UserNamesKeepTheirNumbersWhenAnAppendFails) {
    for (const FaultCase& c : kWriteFaults) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(temp_ / "UserNames.dat");
        FaultyFileSystem disk;
        {
            heraldon::UserNameStore names;
            names.Load(temp_ / "UserNames.dat");
            // "anna" is appended before the fault is armed, so she already has number 0 on disk.
            ASSERT_EQ(names.GetUserNameIndex("anna"), 0);
            disk.Arm(c.fault, "UserNames.dat");
            // The failed append returns -1 and stores nothing, so number 1 stays free.
            EXPECT_EQ(names.GetUserNameIndex("bob"), -1);
            EXPECT_TRUE(disk.Tripped());
            EXPECT_NE(LogText().find("User Name 'bob' could not be appended to UserNames.dat"), std::string::npos)
                << LogText();
            disk.Disarm();
            // With the disk working again, "carl" takes number 1, the number "bob" did not get.
            EXPECT_EQ(names.GetUserNameIndex("carl"), 1);
        }
        heraldon::UserNameStore reloaded;
        reloaded.Load(temp_ / "UserNames.dat");
        // A fresh store reads both numbers back unchanged, so the failed append did not disturb
        // the file.
        EXPECT_EQ(reloaded.GetUserNameIndex("anna"), 0);
        EXPECT_EQ(reloaded.GetUserNameIndex("carl"), 1);
    }
}

}  // namespace
