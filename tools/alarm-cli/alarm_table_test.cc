/*
 * Exercises the terminal and CSV formatting helpers and AlarmRows against a real AlarmModel,
 * filled the way a session fills it. SampleRow builds one full object record. The Model fixture
 * announces three sources and applies records through ApplyFullRecord. Each test then either
 * compares formatter output with exact texts, or steps an alarm through states and checks what
 * AlarmRows::Note reports and in which order VisibleRows returns the rows. The expected times are
 * UTC wall-clock texts, so they match only where the local zone is UTC.
 */
#include "tools/alarm-cli/alarm_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/host_filters.h"

namespace alarmcli {
namespace {


// Handle (2 << 24) | 17 is 0x02000011, the text that opens the CSV line. It lies in source 2, one
// of the three the Model announces. Acked (1700000050) falls between active (1700000000) and
// inactive (1700000100), so the time shown beside the activation is the inactive one.
protocol::ObjectBlock SampleRow() {
    protocol::ObjectBlock row;
    row.Handle = (2 << 24) | 17;
    row.Version = 3;
    row.Tag = "P1.PUMP7";
    row.Name = "Pump 7";
    row.Description = "Motor \xF6verhettad";  // Windows-1252 text as the server sends it
    row.SmallComment = "checked";
    row.Help = "call the night shift";
    row.SumState = "on";
    row.Area = 12;
    row.Category = 4;
    row.Privilege = 1;
    row.SCADAHandle = 99;
    for (int i = 0; i < 8; ++i) row.Custom[i] = "c" + std::to_string(i + 1);
    row.PagingGrp = "pg";
    row.Status.ActiveTime = 1700000000;
    row.Status.InActiveTime = 1700000100;
    row.Status.AckedTime = 1700000050;
    row.Status.DisabledExpireTime = 0;
    row.Status.LastAckedBy = "anna";
    row.Status.RepeatedSinceLastAck = 2;
    row.Status.State = kStateActiveAcked;
    row.Status.ActiveMillisecond = 250;
    row.Status.LastEventTime = 1700000050;
    return row;
}

// A model as the session fills it, with sources 0 to 2 announced.
struct Model {
    alarmcore::SettingsTexts texts;
    alarmcore::AlarmModel model{texts};
    // Three sources with indexes 0 to 2. Without them, a handle's source would be unnamed, and its
    // alarm would stay hidden like the 9 << 24 step below.
    Model() {
        model.RebuildSources({{"System", "", 0, true, true}, {"One", "", 1, true, true}, {"Two", "", 2, true, true}},
                             alarmcore::HostFilters());
    }
    // The added flag is dropped. The row tests judge additions through AlarmRows::Note, not
    // through the model's flag.
    const cAlarm& Apply(const protocol::ObjectBlock& block) {
        bool added = false;
        return model.ApplyFullRecord(block, added);
    }
};

// The same integer names a state in StateText and an event in EventTypeName, so one table checks
// both. Values neither knows fall back to "State N" and "Unknown".
TEST(AlarmTableFormat, Names) {
    const struct {
        int32_t value;
        const char* state;
        const char* event;
    } cases[] = {
        {0, "Normal", "InActive"},        {1, "Active unacked", "Active"},
        {2, "Active acked", "Acked"},     {3, "Inactive unacked", "Disable"},
        {4, "Disabled", "Enable"},        {256, "State 256", "Comment"},
        {4096, "Removed", "Unknown"},     {-1, "State -1", "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StateText(c.value), c.state) << c.value;
        EXPECT_STREQ(EventTypeName(c.value), c.event) << c.value;
    }
}

// Zero and -1 print empty even with a millisecond. A millisecond is padded to three digits, so 7
// shows as ".007".
TEST(AlarmTableFormat, LocalTimes) {
    const struct {
        int32_t seconds;
        int millisecond;
        const char* text;
    } cases[] = {
        {0, -1, ""},
        {-1, 5, ""},
        {86400 + 3661, -1, "1970-01-02 01:01:01"},
        {86400 + 3661, 7, "1970-01-02 01:01:01.007"},
        {1700000000, 999, "2023-11-14 22:13:20.999"},
        // Past 2038 the low 32 bits turn negative; they still mean a later time.
        {static_cast<int32_t>(0x80000000u), -1, "2038-01-19 03:14:08"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLocalTime(c.seconds, c.millisecond), c.text);
}

// Three forms are accepted. Each rejected case fails a different check: a day past the month's
// end, month 13, hour 24, an hour without minutes, trailing text, a word, and empty input. Seconds
// are compared only on success.
TEST(AlarmTableFormat, ParseLocalTime) {
    const struct {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"1970-01-02", true, 86400},
        {"1970-01-02 01:01", true, 86400 + 3660},
        {"2023-11-14 22:13:20", true, 1700000000},
        {"2024-04-31", false, 0},
        {"2024-13-01", false, 0},
        {"2024-01-01 24:00", false, 0},
        {"2024-01-01 12", false, 0},
        {"2024-01-01x", false, 0},
        {"yesterday", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        int64_t seconds = 0;
        EXPECT_EQ(ParseLocalTime(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

// Worked cases: acked 150 alone gives 150. Both times present give the later one, 200, or 250 when
// the acknowledgement came after the return. Active 300 after both gives 0, because they belong to
// an earlier activation. Acked -1 leaves inactive 120.
TEST(AlarmTableFormat, AckedOrInactiveBelongsToTheCurrentActivation) {
    const struct {
        int32_t active, acked, inactive, expected;
    } cases[] = {
        {100, 0, 0, 0},      {100, 150, 0, 150},   {100, 150, 200, 200},
        {100, 250, 200, 250}, {300, 150, 200, 0},  {100, -1, 120, 120},
    };
    for (const auto& c : cases) {
        cAlarm::RawTimes t;
        t.active = c.active;
        t.acked = c.acked;
        t.inActive = c.inactive;
        EXPECT_EQ(AckedOrInactiveTime(t), c.expected) << c.active << " " << c.acked << " " << c.inactive;
    }
}

// A quote inside a field is doubled and the whole field quoted. A lone carriage return or a
// leading blank forces quotes, an inner blank does not, and empty stays empty.
TEST(AlarmTableFormat, CsvFieldQuoting) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" edge", "\" edge\""},
        {"inner space", "inner space"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

// The description holds both a comma and quotes. The line must quote it, and the column count must
// still equal the header's.
TEST(AlarmTableFormat, CsvLine) {
    protocol::ObjectBlock row = SampleRow();
    row.Description = "hot, \"very\"";
    Model m;
    std::string line = CsvLine(m.Apply(row));
    EXPECT_EQ(line.rfind("0x02000011,2,2,Active acked,2023-11-14 22:13:20.250,", 0), 0u) << line;
    EXPECT_NE(line.find(",P1.PUMP7,Pump 7,\"hot, \"\"very\"\"\",12,4,checked,anna,,2"),
              std::string::npos)
        << line;
    // One field per header column.
    auto fields = [](const std::string& s) {
        // Counting starts at one field. A comma counts only outside quotes, and each quote toggles
        // the state, so a doubled quote toggles twice and leaves the state as it was.
        size_t n = 1;
        bool quoted = false;
        for (char c : s) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++n;
        }
        return n;
    };
    EXPECT_EQ(fields(line), fields(CsvHeader()));
}

// An escape byte becomes a blank, so a screen-clear sequence prints as plain text. A line break
// becomes a blank unless kept, and byte 0x81 comes out as '?'.
TEST(AlarmTableFormat, TextForTheTerminal) {
    const struct {
        const char* ansi;
        bool keepLineBreaks;
        const char* utf8;
    } cases[] = {
        {"\xF6verhettad", false, "\xC3\xB6verhettad"},
        {"\x1B[2Jgone", false, " [2Jgone"},
        {"a\nb", false, "a b"},
        {"a\nb", true, "a\nb"},
        {"x\x81y", false, "x?y"},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText(c.ansi, c.keepLineBreaks), c.utf8) << c.ansi;

    // Short text is padded with blanks. Text that is too long keeps width-1 characters plus '~',
    // so "abcdef" at 4 gives "abc~". Two-byte letters count once each, so three of them take one
    // pad blank.
    EXPECT_EQ(FitColumn("ab", 4), "ab  ");
    EXPECT_EQ(FitColumn("abcdef", 4), "abc~");
    EXPECT_EQ(FitColumn("\xC3\xA5\xC3\xA4\xC3\xB6", 4), "\xC3\xA5\xC3\xA4\xC3\xB6 ");
    EXPECT_EQ(CutToWidth("\xC3\xA5\xC3\xA4\xC3\xB6xyz", 3), "\xC3\xA5\xC3\xA4~");
    EXPECT_EQ(CutToWidth("abc", 0), "");

    // "Active acked" is padded to 18 characters. The activation time shows without milliseconds,
    // and 22:15:00 is the inactive time, 100 s after activation.
    Model m;
    std::string line = TableLine(m.Apply(SampleRow()));
    EXPECT_EQ(line.rfind("Active acked      2023-11-14 22:13:20  2023-11-14 22:15:00  P1.PUMP7", 0), 0u)
        << line;
    EXPECT_NE(line.find("Motor \xC3\xB6verhettad"), std::string::npos);
}

// Every step shares one model and one AlarmRows. Full objects go through Apply and status changes
// through ApplyStatus, and Note reports what each did to the list that hides normal alarms.
TEST(AlarmTableRows, UpdatesAndVisibility) {
    const struct {
        const char* what;
        bool fullObject;
        int32_t handle;
        int32_t state;
        RowChange expected;
    } steps[] = {
        {"new active alarm", true, 1, kStateActiveUnacked, RowChange::Added},
        {"same object again", true, 1, kStateActiveUnacked, RowChange::None},
        {"acknowledged", false, 1, kStateActiveAcked, RowChange::Changed},
        {"back to normal hides it", false, 1, kStateNormal, RowChange::Removed},
        {"status of an unknown handle", false, 2, kStateActiveUnacked, RowChange::None},
        {"new normal alarm stays hidden", true, 3, kStateNormal, RowChange::None},
        {"it becomes active", false, 3, kStateActiveUnacked, RowChange::Added},
        {"removed by its source", false, 3, kStateRemoved, RowChange::Removed},
        {"an alarm of a source the server did not name", true, 9 << 24, kStateActiveUnacked, RowChange::None},
    };
    Model m;
    AlarmRows hidden(m.model, false);
    for (const auto& step : steps) {
        protocol::ObjectBlock row = SampleRow();
        row.Handle = step.handle;
        row.Status.State = step.state;
        const cAlarm* alarm = step.fullObject ? &m.Apply(row) : m.model.ApplyStatus(row.Handle, row.Status);
        // A status for which the model hands back no alarm counts as no change to the list.
        RowChange change = alarm != nullptr ? hidden.Note(*alarm) : RowChange::None;
        EXPECT_EQ(change, step.expected) << step.what;
    }

    // With normal rows shown, a new normal alarm is Added at once. Its turn to active is only
    // Changed, and removal still takes the row out.
    Model all;
    AlarmRows rows(all.model, true);
    protocol::ObjectBlock row = SampleRow();
    row.Status.State = kStateNormal;
    EXPECT_EQ(rows.Note(all.Apply(row)), RowChange::Added);
    row.Status.State = kStateActiveUnacked;
    EXPECT_EQ(rows.Note(*all.model.ApplyStatus(row.Handle, row.Status)), RowChange::Changed);
    row.Status.State = kStateRemoved;
    EXPECT_EQ(rows.Note(*all.model.ApplyStatus(row.Handle, row.Status)), RowChange::Removed);
}

// Handles 2 and 3 share active second 300. Handle 3 comes first on its millisecond 500, then 4 at
// 200 and 1 at 100. Tag lookup ignores case, but a prefix such as "NEWE" finds nothing.
TEST(AlarmTableRows, NewestFirstAndTagLookup) {
    Model m;
    AlarmRows rows(m.model, false);
    const struct {
        int32_t handle;
        const char* tag;
        int32_t activeTime;
        int32_t millisecond;
    } alarms[] = {{1, "OLD", 100, 0}, {2, "NEW", 300, 0}, {3, "NEWER", 300, 500}, {4, "\xC5LV", 200, 0}};
    for (const auto& a : alarms) {
        protocol::ObjectBlock row = SampleRow();
        row.Handle = a.handle;
        row.Tag = a.tag;
        row.Status.ActiveTime = a.activeTime;
        row.Status.ActiveMillisecond = a.millisecond;
        m.Apply(row);
    }
    std::vector<int32_t> order;
    for (const cAlarm* alarm : rows.VisibleRows()) order.push_back(alarm->m_Handle);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 4, 1}));

    ASSERT_NE(rows.FindTag("newer"), nullptr);
    EXPECT_EQ(rows.FindTag("newer")->m_Handle, 3);
    ASSERT_NE(rows.FindTag("\xE5lv"), nullptr);  // Swedish letters fold too
    EXPECT_EQ(rows.FindTag("\xE5lv")->m_Handle, 4);
    EXPECT_EQ(rows.FindTag("NEWE"), nullptr);
    EXPECT_EQ(rows.Find(9), nullptr);
}

}  // namespace
}  // namespace alarmcli
