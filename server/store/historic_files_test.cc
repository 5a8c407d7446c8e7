// The day files of an Alarm Source: storing events, mending damaged files, ageing the
// activation counters and the repair run over old files.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "server/base/log.h"
#include "server/store/alarm_source.h"
#include "server/store/historic_files.h"
#include "server/store/user_names.h"
#include "tests/support/file_bytes.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace {

using heraldon::AlarmObject;
using heraldon::AlarmSource;
using heraldon::AlarmSourceSettings;
using testing_support::Bytes;
using testing_support::GetLe;
using testing_support::PutLe;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Byte sizes of the day file's header and of a record in the current layout; kOldRecord is the
// narrower record whose time takes 4 bytes.
constexpr size_t kHeader = 1024;
constexpr size_t kRecord = 106;
constexpr size_t kOldRecord = 102;
// The event type that repair mode 3 removes; Letters gives it to every U.
constexpr uint16_t kUnknown = 0xFFFF;

// A header holding only the version at byte 0 and the record count at byte 4, both little endian,
// then zeros up to 1024 bytes.
Bytes DayHeader(uint32_t version, uint32_t count) {
    Bytes h(kHeader, '\0');
    PutLe(h, 0, version, 4);
    PutLe(h, 4, count, 4);
    return h;
}

// An event record as the day file holds it, written field by field at its offset.
struct Event {
    int32_t fileRecord = 0;
    int64_t time = 0;
    std::string tag;
    int32_t area = 0;
    uint16_t type = 1;
    uint16_t milliseconds = 0;
    // -1 in user and comment means no user name and no comment, as a store without them writes.
    int16_t user = -1;
    int32_t comment = -1;
};

// Field offsets: fileRecord 0, time 4 (8 bytes), tag 12 (80 bytes, zero padded), area 92, type 96,
// milliseconds 98, user 100, comment 102; 102 + 4 = 106 = kRecord.
Bytes Encode(const Event& e) {
    Bytes r(kRecord, '\0');
    PutLe(r, 0, static_cast<uint32_t>(e.fileRecord), 4);
    PutLe(r, 4, static_cast<uint64_t>(e.time), 8);
    r.replace(12, e.tag.size(), e.tag);
    PutLe(r, 92, static_cast<uint32_t>(e.area), 4);
    PutLe(r, 96, e.type, 2);
    PutLe(r, 98, e.milliseconds, 2);
    PutLe(r, 100, static_cast<uint16_t>(e.user), 2);
    PutLe(r, 102, static_cast<uint32_t>(e.comment), 4);
    return r;
}

// Reads record index at 1024 + index * 106, e.g. index 2 at byte 1236; the tag ends at its first
// zero or after 80 bytes.
Event Decode(const Bytes& file, size_t index) {
    size_t at = kHeader + index * kRecord;
    Event e;
    e.fileRecord = static_cast<int32_t>(GetLe(file, at, 4));
    e.time = static_cast<int64_t>(GetLe(file, at + 4, 8));
    e.tag = std::string(file.data() + at + 12, strnlen(file.data() + at + 12, 80));
    e.area = static_cast<int32_t>(GetLe(file, at + 92, 4));
    e.type = static_cast<uint16_t>(GetLe(file, at + 96, 2));
    e.milliseconds = static_cast<uint16_t>(GetLe(file, at + 98, 2));
    e.user = static_cast<int16_t>(GetLe(file, at + 100, 2));
    e.comment = static_cast<int32_t>(GetLe(file, at + 102, 4));
    return e;
}

Bytes Records(const std::vector<Event>& events) {
    Bytes all;
    for (const Event& e : events) all += Encode(e);
    return all;
}

// The same number the store keeps in openDay: year * 10000 + month * 100 + day, with tm_mon
// counted from zero.
int DateNumber(const std::tm& t) { return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }

// Splits a date number back into its day file's name, zero padded to four, two and two digits.
std::string DayName(int dateNumber, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d.%s", dateNumber / 10000, dateNumber / 100 % 100,
                  dateNumber % 100, extension);
    return name;
}

// Each test gets a fresh temporary folder with a Plant source at index 1, its Historic folder
// already made, a log folder, and a user name store loaded from a file there.
class HistoricFiles : public ::testing::Test {
protected:
    HistoricFiles() {
        std::filesystem::create_directories(Folder());
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
        names_.Load(temp_ / "UserNames.dat");
        AlarmSourceSettings settings;
        settings.name = "Plant";
        source_ = std::make_unique<AlarmSource>(settings, 1, temp_ / "Plant/");
    }
    // Closing in the destructor body writes any gathered records and lets go of both files before
    // the members, the temporary folder among them, are destroyed.
    ~HistoricFiles() override {
        heraldon::CloseHistoricFiles(*source_);
        heraldon::TheLog().Configure("", 0, false);
    }

    std::string Folder() const { return temp_ / "Plant/Historic/"; }
    static int Today() { return DateNumber(platform::clock::LocalCalendarNow()); }
    // The path of today's file with the given extension, built the way the store builds it.
    std::string TodayPath(const char* extension) const { return Folder() + DayName(Today(), extension); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string LogText() const { return testing_support::LogFolderText(temp_ / "logs"); }
    // Starts the log afresh; configuring it again lets go of the file it holds open.
    void ClearLog() {
        // Writes out what the log holds before its folder is removed.
        heraldon::TheLog().Flush();
        std::filesystem::remove_all(temp_ / "logs");
        std::filesystem::create_directories(temp_ / "logs");
        heraldon::TheLog().Configure(temp_ / "logs/", 90, false);
    }
    // Returns the pointer PlaceNewObject hands back, which the counter tests then read and change.
    AlarmObject* Place(const std::string& tag) {
        auto object = std::make_unique<AlarmObject>(AlarmObject::New());
        heraldon::SetText(object->Tag, tag);
        return source_->PlaceNewObject(std::move(object));
    }
    // Passes the fixture's user name store, so user indices can be looked up again through names_.
    bool Store(const AlarmObject& o, int32_t type, const char* user = nullptr, const std::string* comment = nullptr) {
        return heraldon::StoreHistoricEvent(*source_, o, type, names_, user, comment);
    }

    TempFolder temp_;
    heraldon::UserNameStore names_;
    std::unique_ptr<AlarmSource> source_;
};

// Type 1 takes ActiveTime and ActiveMillisecond; with no user and no comment, the record holds -1
// in both.
TEST_F(HistoricFiles, TheFirstStoreOfADayCreatesItsPairOfFiles) {
    AlarmObject o = AlarmObject::New();
    // 79 bytes fill all of the tag that the store copies, so the check also covers the zero byte
    // left before the area.
    const std::string longTag(79, 'T');
    heraldon::SetText(o.Tag, longTag);
    o.FileRecord = 7;
    o.Area = 3;
    // A time above 32 bits, which only an 8-byte field holds whole.
    o.ActiveTime = 0x123456789;
    o.ActiveMillisecond = 123;

    int day = Today();
    ASSERT_TRUE(Store(o, 1));
    ASSERT_EQ(Files(), (std::vector<std::string>{DayName(day, "acm"), DayName(day, "ahs")}));
    EXPECT_EQ(source_->openDay, day);
    // The comment file is made along with the day file even when no comment is written.
    EXPECT_EQ(ReadFile(TodayPath("acm")), "");
    Bytes file = ReadFile(TodayPath("ahs"));
    ASSERT_EQ(file.size(), kHeader + kRecord);
    // A new file gets version 0x2001 and, after the first append, a count of 1.
    EXPECT_EQ(file.substr(0, kHeader), DayHeader(0x2001, 1));
    Event e{7, 0x123456789, longTag, 3, 1, 123, -1, -1};
    EXPECT_EQ(file.substr(kHeader), Encode(e)) << "tag, zero padding and every field in place";

    // A second store appends at 1024 + 106 and raises the count to 2.
    ASSERT_TRUE(Store(o, 1));
    file = ReadFile(TodayPath("ahs"));
    ASSERT_EQ(file.size(), kHeader + 2 * kRecord);
    EXPECT_EQ(GetLe(file, 4, 4), 2u);
    EXPECT_EQ(file.substr(kHeader + kRecord), Encode(e));
}

// While gatherHistory is set, stores only collect encoded records in memory; they reach the file
// in the order stored when a flush, a close or a store without gathering writes them.
TEST_F(HistoricFiles, EventsGatheredInABurstReachTheFileInOrder) {
    AlarmObject o = AlarmObject::New();
    auto tagged = [&](const char* tag) {
        heraldon::SetText(o.Tag, tag);
        return o;
    };
    // Reads the day file and joins the tags of the counted records, failing when the file's length
    // and its count disagree.
    auto tags = [&] {
        Bytes file = ReadFile(TodayPath("ahs"));
        std::string seen;
        size_t count = GetLe(file, 4, 4);
        EXPECT_EQ(file.size(), kHeader + count * kRecord) << "the count matches the records";
        for (size_t i = 0; i < count; ++i) seen += Decode(file, i).tag;
        return seen;
    };

    // The first gathered store still opens the pair and writes an empty header, so tags() finds a
    // count of 0 rather than no file.
    source_->gatherHistory = true;
    ASSERT_TRUE(Store(tagged("A"), 1));
    ASSERT_TRUE(Store(tagged("B"), 0));
    EXPECT_EQ(tags(), "") << "held until the burst ends";
    heraldon::FlushHistoricEvents(*source_);
    EXPECT_EQ(tags(), "AB");

    // A store from outside the burst (an operator's command) writes what was gathered first.
    ASSERT_TRUE(Store(tagged("C"), 1));
    // With gathering off, the next store flushes C first and then appends D.
    source_->gatherHistory = false;
    ASSERT_TRUE(Store(tagged("D"), 2));
    EXPECT_EQ(tags(), "ABCD");

    // Whoever reads the day files closes them first, and closing writes what was gathered.
    source_->gatherHistory = true;
    ASSERT_TRUE(Store(tagged("E"), 1));
    heraldon::CloseHistoricFiles(*source_);
    EXPECT_EQ(tags(), "ABCDE");
    // F opens the pair again; the count is unknown after the close, so it is read from the file,
    // 5, before F is gathered.
    ASSERT_TRUE(Store(tagged("F"), 1));
    heraldon::FlushHistoricEvents(*source_);
    EXPECT_EQ(tags(), "ABCDEF") << "the count was read back from the file";

    // After a failed write the count is unknown: it is read again, never guessed.
    ASSERT_TRUE(Store(tagged("G"), 1));
    // A count of -1 stands for a failed write: the flush reads the count back from the file, found
    // through openDay, before appending G.
    source_->dayCount = -1;
    heraldon::FlushHistoricEvents(*source_);
    source_->gatherHistory = false;
    // Here the store itself reads the count again before appending H.
    source_->dayCount = -1;
    ASSERT_TRUE(Store(tagged("H"), 1));
    EXPECT_EQ(tags(), "ABCDEFGH");
}

TEST_F(HistoricFiles, EachEventTypeTakesItsOwnTimeMillisecondsAndUser) {
    AlarmObject o = AlarmObject::New();
    heraldon::SetText(o.Tag, "P1");
    o.FileRecord = 2;
    o.InActiveTime = 1000, o.InActiveMillisecond = 11;
    o.ActiveTime = 2000, o.ActiveMillisecond = 22;
    o.AckedTime = 3000, o.AckedMillisecond = 33;
    heraldon::SetText(o.LastAckedBy, "acker");
    heraldon::SetText(o.LastDisabledBy, "disabler");
    heraldon::SetText(o.LastEnabledBy, "enabler");

    // Marks the cases whose time is taken at the moment of storing, which the checks can only
    // bound.
    constexpr int64_t kNow = -1;
    struct Case {
        int32_t type;
        const char* userArgument;
        int64_t time;  // kNow: the local time of storing
        uint16_t milliseconds;
        const char* user;  // null: no user recorded
    };
    // Types 0 and 1 keep their own stamp with its millisecond and the user passed. Type 2 keeps
    // its time without the millisecond and records the last acknowledger, whatever user is passed.
    // Types 3, 4 and any other take the time of storing: 3 and 4 with their own last user, the
    // others with the user passed.
    const Case cases[] = {
        {0, "op", 1000, 11, "op"},
        {1, "op", 2000, 22, "op"},
        {1, nullptr, 2000, 22, nullptr},
        {2, "op", 3000, 0, "acker"},
        {3, "op", kNow, 0, "disabler"},
        {4, nullptr, kNow, 0, "enabler"},
        {256, "op", kNow, 0, "op"},
    };
    // Each store appends one record, so case i is read back as record i.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The stored time must lie between two readings of the local clock taken around the store.
        int64_t before = platform::clock::LocalNow();
        ASSERT_TRUE(Store(o, c.type, c.userArgument)) << c.type;
        int64_t after = platform::clock::LocalNow();
        Event e = Decode(ReadFile(TodayPath("ahs")), i);
        EXPECT_EQ(e.type, static_cast<uint16_t>(c.type));
        EXPECT_EQ(e.fileRecord, 2);
        EXPECT_EQ(e.tag, "P1");
        if (c.time == kNow) {
            EXPECT_GE(e.time, before) << c.type;
            EXPECT_LE(e.time, after) << c.type;
        } else {
            EXPECT_EQ(e.time, c.time) << c.type;
        }
        EXPECT_EQ(e.milliseconds, c.milliseconds) << c.type;
        // A null user is stored as -1.
        if (c.user == nullptr) {
            EXPECT_EQ(e.user, -1) << c.type;
        } else {
            EXPECT_EQ(e.user, names_.GetUserNameIndex(c.user)) << c.type;
            EXPECT_EQ(names_.UserNameAt(e.user), c.user) << c.type;
        }
        EXPECT_EQ(e.comment, -1);
    }
    // The user name store adds each name once, however many records use it.
    EXPECT_EQ(names_.Count(), 4u) << "op, acker, disabler, enabler; each once";
}

// Each comment goes to the comment file as a 4-byte length followed by its text, and the record
// holds the offset of that length. The first is at 0 and the second at 4 + 5 = 9, after 'first'; a
// store without a comment keeps -1.
TEST_F(HistoricFiles, CommentsAreAppendedAndTheRecordPointsAtTheirLength) {
    AlarmObject o = AlarmObject::New();
    const std::string first = "first", second = "a second comment";
    ASSERT_TRUE(Store(o, 256, "op", &first));
    ASSERT_TRUE(Store(o, 256, "op"));
    ASSERT_TRUE(Store(o, 256, "op", &second));
    Bytes file = ReadFile(TodayPath("ahs"));
    EXPECT_EQ(Decode(file, 0).comment, 0);
    EXPECT_EQ(Decode(file, 1).comment, -1);
    EXPECT_EQ(Decode(file, 2).comment, 4 + static_cast<int32_t>(first.size()));
    Bytes comments;
    PutLe(comments, 0, first.size(), 4);
    comments += first;
    PutLe(comments, comments.size(), second.size(), 4);
    comments += second;
    EXPECT_EQ(ReadFile(TodayPath("acm")), comments);
}

// Without the Historic folder neither file can be opened; the store reports false and does not
// make the folder.
TEST_F(HistoricFiles, AStoreFailsWhenTheDayFileCanNotBeOpened) {
    AlarmObject o = AlarmObject::New();
    std::filesystem::remove_all(Folder());
    EXPECT_FALSE(Store(o, 1));
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// A day file as found on disk, and what the next store must make of it.
struct Damage {
    const char* what;
    Bytes file;
    size_t kept;  // records kept before the new one
    std::vector<const char*> logged;  // none: no file message at all; "has ..." follows "File <path> "
};

// Every case ends with the new record appended after the records kept, the header rewritten with
// version 0x2001 and a count one higher, and the comment file untouched.
TEST_F(HistoricFiles, DamagedDayFilesKeepTheirWholeRecordsOrAreReset) {
    const std::vector<Event> three = {{0, 100, "A"}, {1, 200, "B"}, {2, 300, "C"}};
    const std::vector<Event> two(three.begin(), three.begin() + 2);
    // Worked numbers: 1024 + 3 * 106 + 50 = 1392 bytes, and (1392 - 1024) / 106 = 3 whole records.
    // A count of 3 over two records expects 1342 but finds 1236. 0xFFFFFFFB reads as -5, so the
    // expected length is that of a count of 0, 1024. A file shorter than a header, or of another
    // version, is reset to an empty one.
    const Damage cases[] = {
        {"shorter than a header", Bytes(1023, 'x'), 0, {}},
        {"states version", DayHeader(0x2000, 2) + Records(two), 0,
         {"has version 0x2000, it will be updated to version 0x2001.\r\n",
          "Unknown file version, file will be recreated"}},
        {"newer version", DayHeader(0x2002, 2) + Records(two), 0,
         {"has version 0x2002 but we can only handle version 0x2001. The file will be recreated."}},
        {"crash before the header, then a torn record", DayHeader(0x2001, 1) + Records(three) + Bytes(50, 'z'), 3,
         {"has a length of 1392 bytes but was expected to be 1130 bytes long. The file was repaired "
          "and keeps its 3 whole records."}},
        {"count beyond the records", DayHeader(0x2001, 3) + Records(two), 2,
         {"has a length of 1236 bytes but was expected to be 1342 bytes long. The file was repaired "
          "and keeps its 2 whole records."}},
        {"negative count", DayHeader(0x2001, 0xFFFFFFFB) + Records(two), 2,
         {"has a length of 1236 bytes but was expected to be 1024 bytes long. The file was repaired "
          "and keeps its 2 whole records."}},
    };
    AlarmObject o = AlarmObject::New();
    heraldon::SetText(o.Tag, "NEW");
    o.FileRecord = 9;
    o.ActiveTime = 999;
    for (const Damage& c : cases) {
        // Closed so that the next store opens the file written for this case and checks its count
        // anew.
        heraldon::CloseHistoricFiles(*source_);
        // Each case is judged on its own log lines only.
        ClearLog();
        WriteFile(TodayPath("ahs"), c.file);
        WriteFile(TodayPath("acm"), "left alone");
        ASSERT_TRUE(Store(o, 1)) << c.what;

        Bytes file = ReadFile(TodayPath("ahs"));
        // The new record follows the kept ones, e.g. at 1024 + 3 * 106 when three are kept.
        ASSERT_EQ(file.size(), kHeader + (c.kept + 1) * kRecord) << c.what;
        EXPECT_EQ(file.substr(0, kHeader), DayHeader(0x2001, static_cast<uint32_t>(c.kept + 1))) << c.what;
        if (c.kept > 0) {
            EXPECT_EQ(file.substr(kHeader, c.kept * kRecord), c.file.substr(kHeader, c.kept * kRecord)) << c.what;
        }
        EXPECT_EQ(Decode(file, c.kept).tag, "NEW") << c.what;
        EXPECT_EQ(ReadFile(TodayPath("acm")), "left alone") << c.what;

        std::string log = LogText();
        if (c.logged.empty()) {
            // A file too short for a header is reset without a log message.
            EXPECT_EQ(log, "") << c.what;
        }
        for (std::string line : c.logged) {
            // Messages about the file carry its full path in front.
            if (line.rfind("has ", 0) == 0) line = "File " + TodayPath("ahs") + " " + line;
            EXPECT_NE(log.find(line), std::string::npos) << c.what << "\n" << log;
        }
    }
}

// The store reuses its open pair until the date number changes; unlinking the files shows this,
// since a reopened pair would reappear in the folder.
TEST_F(HistoricFiles, ThePairStaysOpenUntilTheLocalDateChanges) {
    AlarmObject o = AlarmObject::New();
    const int today = Today();
    ASSERT_TRUE(Store(o, 1));
    // Unlinked files show which pair the next store writes to: the open one leaves no trace.
    std::filesystem::remove(TodayPath("ahs"));
    std::filesystem::remove(TodayPath("acm"));
    ASSERT_TRUE(Store(o, 1));
    // Both writes went to the unlinked files still held open.
    EXPECT_TRUE(Files().empty());

    // The same day of the month a year ago: only the whole date tells the pairs apart.
    source_->openDay = today - 10000;
    // The mismatch closes the old pair, so today's files are created again and hold just this
    // record.
    ASSERT_TRUE(Store(o, 1));
    EXPECT_EQ(source_->openDay, today);
    EXPECT_EQ(Files(), (std::vector<std::string>{DayName(today, "acm"), DayName(today, "ahs")}));
    EXPECT_EQ(ReadFile(TodayPath("ahs")).size(), kHeader + kRecord);

    heraldon::CloseHistoricFiles(*source_);
    // Closing also sets openDay to 0 and the count to unknown.
    EXPECT_EQ(source_->openDay, 0);
    EXPECT_FALSE(source_->dayFile.IsOpen());
    EXPECT_FALSE(source_->commentFile.IsOpen());
}

// --- counters --------------------------------------------------------------------------

int64_t DayOfDate(const std::tm& t) {
    std::tm date{};
    date.tm_year = t.tm_year, date.tm_mon = t.tm_mon, date.tm_mday = t.tm_mday;
    return static_cast<int64_t>(timegm(&date)) / 86400;
}

// What a clean-up at nowUtc does to one object's counters, for a last clean-up at lastUtc.
void Aged(AlarmObject& o, int64_t lastUtc, int64_t nowUtc) {
    std::tm then = platform::clock::LocalCalendar(lastUtc), now = platform::clock::LocalCalendar(nowUtc);
    int64_t days = DayOfDate(now) - DayOfDate(then);
    int64_t hours = days * 24 + now.tm_hour - then.tm_hour;
    if (days < 0 || hours < 1) return;
    // The + 48 keeps the index positive across midnight: at hour 1, three hours passed zero hours
    // 1, 0 and 23.
    for (int64_t i = 0; i < std::min<int64_t>(hours, 24); ++i) o.StatHours[(now.tm_hour - i + 48) % 24] = 0;
    // With 2 days passed, StatDays[k] takes StatDays[k - 2] and entries 0 and 1 become 0; 90 or
    // more days passed leave all zeros.
    for (int k = 89; k >= 0; --k) o.StatDays[k] = k >= days ? o.StatDays[k - days] : 0;
}

// Hours all 1 and days 1 to 90, so a shift by n shows as StatDays[n] == 1; the total of 77 must
// survive every clean-up.
void FillCounters(AlarmObject& o) {
    for (int32_t& h : o.StatHours) h = 1;
    for (int k = 0; k < 90; ++k) o.StatDays[k] = k + 1;
    o.StatTotal = 77;
    o.Changed = 0;
}

// Compared as a whole, and printed through operator<< when a check fails.
struct Counters {
    std::vector<int32_t> hours, days;
    int32_t total;
    bool operator==(const Counters&) const = default;
};

Counters CountersOf(const AlarmObject& o) {
    return {std::vector<int32_t>(std::begin(o.StatHours), std::end(o.StatHours)),
            std::vector<int32_t>(std::begin(o.StatDays), std::end(o.StatDays)), o.StatTotal};
}

std::ostream& operator<<(std::ostream& out, const Counters& c) {
    out << "hours";
    for (int32_t h : c.hours) out << ' ' << h;
    out << " days";
    for (int32_t d : c.days) out << ' ' << d;
    return out << " total " << c.total;
}

// Only objects in use are aged; an object moved to the removed list keeps its counters and its
// Changed flag.
TEST_F(HistoricFiles, CleanupAgesTheCountersByTheHoursAndDaysPassed) {
    AlarmObject* counted = Place("COUNTED");
    AlarmObject* quiet = Place("QUIET");
    AlarmObject* gone = Place("GONE");
    ASSERT_NE(source_->MoveToRemoved(gone), nullptr);
    // The checks below read the object that the removed list now holds under that tag.
    gone = source_->removed.FindByTag("GONE");

    struct Case {
        const char* what;
        int64_t lastFromNow;  // seconds
        bool advances;        // the stored time becomes now
    };
    // Three hours and two days ago age the counters, and a hundred days clear every day. A time in
    // the future is replaced by now without ageing. A time within this hour changes nothing and
    // keeps the stored time.
    const Case cases[] = {
        {"three hours ago", -3 * 3600, true},
        {"two days ago", -2 * 86400, true},
        {"a hundred days ago", -100 * 86400, true},
        {"in the future (a clock set back): from now on, not once the clock catches up", 7200, true},
        {"within this hour", 0, false},
    };
    for (const Case& c : cases) {
        int64_t before = 0, after = 0;
        // The rule depends on the local hour at the moment of the clean-up; run again in
        // the rare case an hour boundary passed in between.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Refilled on each attempt, since an earlier attempt has already aged them.
            for (AlarmObject* o : {counted, gone}) FillCounters(*o);
            // quiet keeps the zero counters of a new object, so zeroing them changes nothing.
            quiet->Changed = 0;
            before = platform::clock::UtcNow();
            source_->LastEventStatisticCleanup = before + c.lastFromNow;
            heraldon::CleanupEventStatistics(*source_);
            after = platform::clock::UtcNow();
            std::tm b = platform::clock::LocalCalendar(before), a = platform::clock::LocalCalendar(after);
            if (b.tm_hour == a.tm_hour && b.tm_mday == a.tm_mday) break;
        }
        AlarmObject untouched = AlarmObject::New(), expected = AlarmObject::New();
        FillCounters(untouched);
        FillCounters(expected);
        // The model runs from the stored time to before, the moment read just ahead of the
        // clean-up.
        if (c.lastFromNow < 0) Aged(expected, before + c.lastFromNow, before);
        EXPECT_EQ(CountersOf(*counted), CountersOf(expected)) << c.what;
        bool changedAny = !(CountersOf(expected) == CountersOf(untouched));
        // Changed must be 1 exactly when the model moved some counter.
        EXPECT_EQ(counted->Changed, changedAny ? 1 : 0) << c.what;
        EXPECT_EQ(quiet->Changed, 0) << c.what << ": nothing to zero, nothing to save";
        EXPECT_EQ(CountersOf(*gone), CountersOf(untouched)) << c.what << ": removed objects are left as they are";
        EXPECT_EQ(gone->Changed, 0) << c.what;
        // An advanced clean-up time lies between the two clock readings taken around the call.
        if (c.advances) {
            EXPECT_GE(source_->LastEventStatisticCleanup, before) << c.what;
            EXPECT_LE(source_->LastEventStatisticCleanup, after) << c.what;
        } else {
            EXPECT_EQ(source_->LastEventStatisticCleanup, before + c.lastFromNow) << c.what;
        }
    }
    // Facts the rule must give whatever the zone: after a hundred days nothing is left.
    for (AlarmObject* o : {counted}) {
        FillCounters(*o);
        source_->LastEventStatisticCleanup = platform::clock::UtcNow() - 100 * 86400;
        heraldon::CleanupEventStatistics(*source_);
        // 100 days passed exceed both the 90 days and the 24 hours, so both arrays are all zeros.
        for (int32_t d : o->StatDays) EXPECT_EQ(d, 0);
        for (int32_t h : o->StatHours) EXPECT_EQ(h, 0);
        EXPECT_EQ(o->StatTotal, 77);
    }
}

// The clean-up leaves the writing to the periodic save after it, which must store the new
// clean-up time even when no counter had anything to age.
TEST_F(HistoricFiles, TheCleanupTimeReachesTheFileWithTheNextSave) {
    ASSERT_TRUE(source_->Load());
    source_->LastEventStatisticCleanup = platform::clock::UtcNow() - 3 * 3600;
    // Three hours since the last clean-up: it runs and moves the time.
    ASSERT_TRUE(heraldon::CleanupEventStatistics(*source_));
    int64_t cleaned = source_->LastEventStatisticCleanup;
    EXPECT_FALSE(heraldon::CleanupEventStatistics(*source_)) << "within the hour: nothing to store";
    heraldon::FairRecursiveMutex dataLock;
    // SaveInSteps takes a lock already held on the data lock.
    std::unique_lock<heraldon::FairRecursiveMutex> lock(dataLock);
    source_->SaveInSteps(lock, 0, true);
    AlarmSourceSettings settings;
    settings.name = "Plant";
    // A second source over the same folder reads back what the save wrote.
    AlarmSource reloaded(settings, 1, temp_ / "Plant/");
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.LastEventStatisticCleanup, cleaned);
}

// A stored time that cannot be turned into a local calendar date, here INT64_MAX, is logged and
// replaced by now, without ageing any counter.
TEST_F(HistoricFiles, ACleanupTimeThatIsNoTimeIsSetToNow) {
    AlarmObject* o = Place("A");
    FillCounters(*o);
    source_->LastEventStatisticCleanup = INT64_MAX;
    int64_t before = platform::clock::UtcNow();
    heraldon::CleanupEventStatistics(*source_);
    EXPECT_GE(source_->LastEventStatisticCleanup, before);
    EXPECT_LE(source_->LastEventStatisticCleanup, platform::clock::UtcNow());
    EXPECT_NE(LogText().find("Alarm File LastEventStatisticCleanup was bad, it was set to 'now'"), std::string::npos);
    AlarmObject untouched = AlarmObject::New();
    FillCounters(untouched);
    EXPECT_EQ(CountersOf(*o), CountersOf(untouched));
}

// --- repair ------------------------------------------------------------------------------

class HistoricRepair : public HistoricFiles {
protected:
    // A day file name in the form DayOfFileName accepts, in the source's Historic folder.
    std::string Path() const { return Folder() + "2020-05-06.ahs"; }
    // Runs the repair and hands back what it printed.
    std::string Repair(int mode) {
        testing::internal::CaptureStdout();
        heraldon::RepairHistoricFiles(*source_, mode);
        return testing::internal::GetCapturedStdout();
    }
};

// Records named by letters; "U" is an unknown event.
std::vector<Event> Letters(const std::string& letters) {
    std::vector<Event> events;
    for (size_t i = 0; i < letters.size(); ++i) {
        Event e{static_cast<int32_t>(i), 1000 + static_cast<int64_t>(i), std::string(1, letters[i])};
        if (letters[i] == 'U') e.type = kUnknown;
        events.push_back(e);
    }
    return events;
}

// Mode 3 drops records of type 0xFFFF from a current file, moves the rest together, rewrites the
// count and cuts the file. For UAUUUBU, five of seven go and the file keeps A and B in 1024 + 2 *
// 106 bytes.
TEST_F(HistoricRepair, UnknownEventsAreRemovedAndTheFileCut) {
    struct Case {
        std::string letters;
        int removed;
    };
    for (const Case& c : {Case{"AUUB", 2}, Case{"UAUUUBU", 5}, Case{"UU", 2}, Case{"AB", 0}}) {
        std::vector<Event> all = Letters(c.letters), kept;
        for (const Event& e : all) {
            if (e.type != kUnknown) kept.push_back(e);
        }
        WriteFile(Path(), DayHeader(0x2001, static_cast<uint32_t>(all.size())) + Records(all));
        std::string printed = Repair(3);
        EXPECT_EQ(ReadFile(Path()), DayHeader(0x2001, static_cast<uint32_t>(kept.size())) + Records(kept)) << c.letters;
        // The report counts the records kept and the unknown ones removed.
        char report[128];
        std::snprintf(report, sizeof report,
                      "Historic updated %zu events (0 failed to find tagname, removed %d unknown events)\n",
                      kept.size(), c.removed);
        EXPECT_NE(printed.find("Historic updating - " + Path() + "\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find(report), std::string::npos) << c.letters << "\n" << printed;
    }
    // Only current files hold event types; an older one is not touched.
    Bytes old = DayHeader(0x2000, 4) + Records(Letters("AUUB"));
    WriteFile(Path(), old);
    Repair(3);
    EXPECT_EQ(ReadFile(Path()), old);
}

// Mode 1 converts a 0x2000 file: each record holds a before state in its type field and an after
// state in its milliseconds field. The pair becomes one event type, with milliseconds then 0; a
// pair not in the table becomes 0xFFFF.
TEST_F(HistoricRepair, StatesOfTheOldVersionBecomeEventTypes) {
    struct Row {
        uint16_t before, after, type;
    };
    const Row rows[] = {
        {0, 1, 1}, {1, 2, 2}, {0, 2, 1}, {2, 0, 0}, {3, 0, 2}, {4, 0, 4}, {4, 2, 4}, {0, 3, 2},
        {1, 3, 0}, {2, 3, 1}, {2, 4, 3}, {9, 2, 1}, {9, 0, 0}, {0, 5, kUnknown}, {4, 300, kUnknown},
    };
    std::vector<Event> old, converted;
    for (const Row& r : rows) {
        // Area 4, user 2 and comment 8 must come through the conversion unchanged.
        Event e{static_cast<int32_t>(old.size()), 5000, "T" + std::to_string(old.size()), 4, r.before, r.after, 2, 8};
        old.push_back(e);
        e.type = r.type;
        e.milliseconds = 0;
        converted.push_back(e);
    }
    // A count that understates the records: the conversion reads to the end of the file.
    WriteFile(Path(), DayHeader(0x2000, 3) + Records(old));
    Repair(1);
    Bytes file = ReadFile(Path());
    EXPECT_EQ(file.substr(0, kHeader), DayHeader(0x2001, 3));
    for (size_t i = 0; i < std::size(rows); ++i) {
        Event e = Decode(file, i);
        EXPECT_EQ(e.type, converted[i].type) << "before " << rows[i].before << " after " << rows[i].after;
        EXPECT_EQ(Encode(e), Encode(converted[i])) << i;
    }
    EXPECT_EQ(file.size(), kHeader + std::size(rows) * kRecord);

    // A current file is left as it is.
    Bytes current = DayHeader(0x2001, 2) + Records(Letters("AB"));
    // Mode 1 leaves a 0x2001 file as it is.
    WriteFile(Path(), current);
    Repair(1);
    EXPECT_EQ(ReadFile(Path()), current);
}

// The narrow layout: fileRecord 0, a 4-byte time at 4, the 80-byte tag at 8, then area 88, type
// 92, milliseconds 94, user 96 and comment 98, ending at 102. Widening moves every field after the
// time 4 bytes on.
Bytes OldRecord(int32_t fileRecord, uint32_t time, const Bytes& tag80, int32_t area, uint16_t type, uint16_t ms,
                int16_t user, int32_t comment) {
    Bytes r(kOldRecord, '\0');
    PutLe(r, 0, static_cast<uint32_t>(fileRecord), 4);
    PutLe(r, 4, time, 4);
    r.replace(8, 80, tag80);
    PutLe(r, 88, static_cast<uint32_t>(area), 4);
    PutLe(r, 92, type, 2);
    PutLe(r, 94, ms, 2);
    PutLe(r, 96, static_cast<uint16_t>(user), 2);
    PutLe(r, 98, static_cast<uint32_t>(comment), 4);
    return r;
}

// Mode 4 widens narrow records to 106 bytes and leaves the header as it found it.
TEST_F(HistoricRepair, OldNarrowRecordsAreWidened) {
    Bytes tag(80, 'g');  // what follows the terminator is left-over garbage
    // The tag ends after PUMP; the widened record must hold zeros in place of the g bytes after
    // it.
    tag.replace(0, 5, std::string("PUMP\0", 5));
    const Bytes header = DayHeader(0x1999, 2);
    WriteFile(Path(), header + OldRecord(3, 0xF0000000u, tag, 12, 2, 345, 6, 78) +
                          OldRecord(-1, 1000, Bytes(80, '\0'), -2, 0xFFFF, 0, -1, -1));
    Repair(4);
    Bytes file = ReadFile(Path());
    EXPECT_EQ(file.substr(0, kHeader), header) << "the header is left for mode 1 or 3";
    ASSERT_GE(file.size(), kHeader + 2 * kRecord);
    // 0xF0000000 comes through as a positive 8-byte time, not a negative one.
    EXPECT_EQ(file.substr(kHeader, kRecord), Encode({3, 0xF0000000LL, "PUMP", 12, 2, 345, 6, 78}))
        << "time zero-extended, tag cleared after its end";
    EXPECT_EQ(file.substr(kHeader + kRecord, kRecord), Encode({-1, 1000, "", -2, 0xFFFF, 0, -1, -1}));
}

// The header's count is bounded by the records the file really holds: however large the count, at
// most one widened record results.
TEST_F(HistoricRepair, ACountBeyondTheNarrowRecordsIsNotTrusted) {
    Bytes tag(80, '\0');
    tag[0] = 'X';
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 5u}) {
        WriteFile(Path(), DayHeader(0x1999, count) + OldRecord(1, 50, tag, 0, 1, 0, -1, -1));
        Repair(4);
        Bytes file = ReadFile(Path());
        EXPECT_LE(file.size(), kHeader + kRecord) << count;
        // For 0x80000000 only the upper bound on the length is checked.
        if (count != 0x80000000u) {
            ASSERT_EQ(file.size(), kHeader + kRecord) << count;
            EXPECT_EQ(file.substr(kHeader), Encode({1, 50, "X", 0, 1, 0, -1, -1})) << count;
        }
    }
}

// Mode 2 sets each record's fileRecord to that of the object with its tag, matched without case
// among objects in use and removed ones. A tag found nowhere gives -1 and counts as a failure; an
// empty tag leaves the record as it was.
TEST_F(HistoricRepair, RecordsAreLinkedAgainToTheObjectsOfTheirTags) {
    AlarmObject* a = Place("PUMP-A");
    AlarmObject* b = Place("PUMP-B");
    AlarmObject* c = Place("PUMP-C");
    ASSERT_TRUE(a && b && c);
    // c moves to the removed list and must still be found there.
    ASSERT_NE(source_->MoveToRemoved(c), nullptr);
    struct Row {
        const char* what;
        int32_t stored;
        const char* tag;
        int32_t linked;
    };
    // The expectations give PUMP-A, PUMP-B and PUMP-C the records 0, 1 and 2.
    const Row rows[] = {
        {"right object, tag in another case", 0, "pump-a", 0},
        {"record of no object", 55, "PUMP-B", 1},
        {"record of another tag", 0, "PUMP-B", 1},
        {"object only among the removed", 1, "PUMP-C", 2},
        {"removed object by its record", 2, "Pump-C", 2},
        {"tag no object has", 1, "GONE", -1},
        {"no tag", 42, "", 42},
    };
    std::vector<Event> events;
    // Area 1 and type 1 for every record, so only fileRecord may change.
    for (const Row& r : rows) events.push_back({r.stored, 10, r.tag, 1, 1});
    WriteFile(Path(), DayHeader(0x2001, 1) + Records(events));
    std::string printed = Repair(2);
    Bytes file = ReadFile(Path());
    // The header, count included, is left as it was.
    EXPECT_EQ(file.substr(0, kHeader), DayHeader(0x2001, 1));
    ASSERT_EQ(file.size(), kHeader + std::size(rows) * kRecord);
    for (size_t i = 0; i < std::size(rows); ++i) {
        Event expected = events[i];
        expected.fileRecord = rows[i].linked;
        EXPECT_EQ(file.substr(kHeader + i * kRecord, kRecord), Encode(expected)) << rows[i].what;
    }
    EXPECT_NE(printed.find("Historic updated 7 events (1 failed to find tagname, removed 0 unknown events)\n"),
              std::string::npos)
        << printed;
}

// Mode 7 matches none of 1 to 4: no file changes and the report counts nothing.
TEST_F(HistoricRepair, AnUnknownModeChangesNothing) {
    const Bytes day = DayHeader(0x2000, 2) + Records(Letters("UA"));
    WriteFile(Path(), day);
    std::string printed = Repair(7);
    EXPECT_EQ(ReadFile(Path()), day);
    EXPECT_NE(printed.find("Historic updated 0 events (0 failed to find tagname, removed 0 unknown events)\n"),
              std::string::npos)
        << printed;
}

// Only a date followed by exactly .ahs names a day file, so the comment file and notes.ahs are
// neither rewritten nor named in the report in modes 2, 3 and 4.
TEST_F(HistoricRepair, CommentFilesAndOtherFilesAreLeftAlone) {
    const Bytes day = DayHeader(0x2001, 2) + Records(Letters("UA"));
    const Bytes comments = Bytes(4, 'c') + Bytes(2000, 'x');
    WriteFile(Path(), day);
    WriteFile(Folder() + "2020-05-06.acm", comments);
    WriteFile(Folder() + "notes.ahs", day);
    for (int mode : {2, 3, 4}) {
        std::string printed = Repair(mode);
        EXPECT_TRUE(ReadFile(Folder() + "2020-05-06.acm") == comments) << "mode " << mode;
        EXPECT_TRUE(ReadFile(Folder() + "notes.ahs") == day) << "mode " << mode;
        EXPECT_EQ(printed.find(".acm"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("notes"), std::string::npos) << printed;
    }
}

}  // namespace
