/*
 * Carries out alarm-cli's commands, each on its own CliSession. Most open the session, read the
 * whole alarm list into an AlarmRows (OpenWithList), and turn the operator's tags or handles into
 * handles. They then send their packets and read events until an end mark or a bounded wait. Every
 * wait passes alarm events through AlarmRows::Note, so the rows stay current while other answers
 * arrive. Results go to stdout as fixed-width columns or CSV, messages to stderr, and each command
 * returns one of the kExit codes.
 */
#include "tools/alarm-cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "protocol/client_protocol.h"
#include "tools/alarm-cli/alarm_table.h"
#include "tools/alarm-cli/cli_session.h"

namespace alarmcli {

namespace net = protocol;
namespace clock = platform::clock;
using net::ClientPacketBuilder;

namespace {

// The server reads the user of a command into 64 bytes.
constexpr size_t kCommandUserMax = 63;
// RunSmallComment rejects a longer text before it connects.
constexpr size_t kSmallCommentMax = 99;
// The server answers a comment request in one packet of at most this many bytes.
constexpr size_t kCommentReplyMax = 0x1FFF0;
// A terminal is redrawn at most this often, however fast the alarms come.
constexpr int kRedrawIntervalMs = 200;

void Error(const std::string& message) {
    std::fprintf(stderr, "alarm-cli: %s\n", message.c_str());
}

// Works on a copy, so that trailing blanks can be trimmed before the line and its newline are
// written.
void PrintLine(std::string line) {
    // Empty last columns would leave blanks at the end of the line.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int TimeoutMs(const CommonOptions& common) { return common.timeoutSeconds * 1000; }

// Always eight uppercase hex digits of the unsigned bits, so -1 prints as 0xFFFFFFFF.
std::string HandleText(int32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(handle));
    return text;
}

std::string TargetName(const AlarmRows& rows, int32_t handle) {
    const cAlarm* alarm = rows.Find(handle);
    return alarm != nullptr ? DisplayText(alarm->m_Tag) : HandleText(handle);
}

bool OpenSession(const CommonOptions& common, CliSession& session) {
    std::string error;
    if (session.Open(common.host, common.port, common.user, TimeoutMs(common), error)) return true;
    Error(error);
    return false;
}

enum class Wait { Done, Timeout, Closed };

// Any result other than Closed is reported as a timeout. Every call returns kExitConnection.
int ReportWait(Wait wait, const CliSession& session, const CommonOptions& common) {
    if (wait == Wait::Closed) {
        Error("connection to " + session.Endpoint() + " closed");
    } else {
        Error("no answer from " + session.Endpoint() + " within " + std::to_string(common.timeoutSeconds) + " s");
    }
    return kExitConnection;
}

// Callers pass only Timeout or Closed. Anything not Closed maps to Timeout.
Wait WaitOf(ReadResult result) { return result == ReadResult::Closed ? Wait::Closed : Wait::Timeout; }

// The end of an alarm list arrives as a ListEnd event. Every other end mark arrives as a
// ViewPacket of that type.
bool IsEnd(const Event& event, uint32_t endType) {
    if (endType == net::PACKET_TYPE_ALARMS_END) return event.kind == Event::ListEnd;
    return event.kind == Event::ViewPacket && event.type == endType;
}

// Reads until endType arrives, noting every alarm change on the way. The wait is for the
// next event, not for the whole answer, so that a long answer is never cut off while it
// still flows.
Wait ReadUntil(CliSession& session, AlarmRows& rows, uint32_t endType, int idleMs,
               const std::function<void(const Event&)>& other = {}) {
    // One Event is reused for every read, and each read may overwrite it.
    Event event;
    for (;;) {
        ReadResult result = session.Next(event, idleMs);
        if (result != ReadResult::Event) return WaitOf(result);
        if (IsEnd(event, endType)) return Wait::Done;
        if (event.kind == Event::Alarm) {
            if (const cAlarm* alarm = rows.Find(event.handle)) rows.Note(*alarm);
        } else if (other) {
            other(event);
        }
    }
}

// The control asks for its list once the settings files are in; with all, the list of
// every alarm tag follows, as when an operator chooses that view.
Wait ReadList(CliSession& session, AlarmRows& rows, bool all, const CommonOptions& common) {
    // The second request is made only after the first list ended, so the two lists never
    // interleave.
    Wait wait = ReadUntil(session, rows, net::PACKET_TYPE_ALARMS_END, TimeoutMs(common));
    if (wait != Wait::Done || !all) return wait;
    // A request that cannot be sent is treated as a closed connection.
    if (!session.RequestAllAlarmTags()) return Wait::Closed;
    return ReadUntil(session, rows, net::PACKET_TYPE_ALARMS_END, TimeoutMs(common));
}

// A target as the operator typed it: a tag as shown (any case) or a handle. A tag wins
// over a number that happens to read the same.
bool ResolveTarget(const AlarmRows& rows, const std::string& target, int32_t& handle) {
    // Tag lookup comes first, so a tag such as "17" beats handle 17. A parsed handle counts only
    // if the model holds that alarm.
    if (const cAlarm* alarm = rows.FindTag(target)) {
        handle = alarm->m_Handle;
        return true;
    }
    int32_t parsed = 0;
    if (ParseHandle(target, parsed) && rows.Find(parsed) != nullptr) {
        handle = parsed;
        return true;
    }
    return false;
}

void ReportUnknown(const std::string& target) {
    Error("no alarm with the tag or handle '" + DisplayText(target) + "'");
}

// Session setup shared by the commands that name alarms: every alarm in use, for turning
// tags into handles and handles into tags.
int OpenWithList(const CommonOptions& common, CliSession& session, AlarmRows& rows) {
    // The list is read with all set, so normal alarms can be named too.
    if (!OpenSession(common, session)) return kExitConnection;
    Wait wait = ReadList(session, rows, true, common);
    if (wait != Wait::Done) return ReportWait(wait, session, common);
    return kExitOk;
}

// A disabled alarm with an expiry other than 0 or -1 gets " until" and that UTC time, shown in
// this machine's zone.
std::string StatusSummary(const cAlarm& a) {
    std::string text = StateText(WireState(a));
    const int32_t expire = a.m_RawTimes.disabledExpire;
    if (WireState(a) == kStateDisabled && expire != 0 && expire != -1) text += " until " + FormatUtcTime(expire);
    return text;
}

// Decides whether RunAlarmCommand waits for a change. Ack expects one only in the two unacked
// states, disable in any state but disabled, and enable only in disabled.
bool ExpectsEffect(AlarmCommand command, int32_t state) {
    switch (command) {
        case AlarmCommand::Ack: return state == kStateActiveUnacked || state == kStateInactiveUnacked;
        case AlarmCommand::Disable: return state != kStateDisabled;
        case AlarmCommand::Enable: return state == kStateDisabled;
    }
    return false;
}

// Terminal size, for cutting the screen to what fits; a fallback when stdout is no tty.
void TerminalSize(int& rows, int& columns) {
    winsize ws{};
    // Both sizes must be positive, or the 24 by 80 fallback is used.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        columns = ws.ws_col;
    } else {
        rows = 24;
        columns = 80;
    }
}

std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

// Each field is quoted on its own by CsvField.
std::string Joined(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += CsvField(fields[i]);
    }
    return out;
}

}  // namespace

// Signs and a leading blank are rejected up front, because strtoull would accept them. A "0x"
// prefix switches to base 16 only when digits follow. "0x02000011" gives 33554449, and
// "4294967295" is stored as -1.
bool ParseHandle(const std::string& text, int32_t& handle) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // ERANGE, trailing text or a value past 32 bits fails, and handle is left untouched.
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return false;
    handle = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

namespace {

// The filters and sources of a list command, set before the session opens: the control's
// own list request carries them.
void ApplyListOptions(CliSession& session, const ListOptions& options) {
    session.Filters().SetTagFilter(options.tagFilter);
    session.Filters().SetAreaFilter(options.areaFilter);
    // Duplicate source indexes fold into one set entry.
    session.OnlySources(std::set<int32_t>(options.sources.begin(), options.sources.end()));
}

}  // namespace

// Normal alarms are shown only with all, which also asks for the full tag list.
int RunList(const CommonOptions& common, const ListOptions& options) {
    CliSession session;
    ApplyListOptions(session, options);
    if (!OpenSession(common, session)) return kExitConnection;
    AlarmRows rows(session.Model(), options.all);
    Wait wait = ReadList(session, rows, options.all, common);
    if (wait != Wait::Done) return ReportWait(wait, session, common);
    PrintLine(options.csv ? CsvHeader() : TableHeader());
    for (const cAlarm* alarm : rows.VisibleRows()) PrintLine(options.csv ? CsvLine(*alarm) : TableLine(*alarm));
    return kExitOk;
}

// Watches the list until a stop signal or a lost connection. On a terminal it redraws the whole
// screen, at most every kRedrawIntervalMs. Otherwise it prints one table line per visible change,
// once the first complete list is in.
int RunWatch(const CommonOptions& common, const ListOptions& options) {
    CliSession session;
    ApplyListOptions(session, options);
    if (common.pair) session.FollowPair();
    if (!OpenSession(common, session)) return kExitConnection;
    AlarmRows rows(session.Model(), options.all);
    platform::console::InstallStopSignals();
    // The output mode is decided once, from stdout, at the start.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const std::string port = ":" + std::to_string(common.port);
    std::string server = session.ConnectedHost();
    bool listComplete = false;
    bool allRequested = false;
    bool dirty = true;
    int64_t lastDrawMs = 0;
    int lastRows = 0, lastColumns = 0;
    // Without a terminal every change is one line; the same line twice is no change, which
    // hides the status that follows each full object of an event.
    std::map<int32_t, std::string> printed;

    // Line mode keeps the last printed line per handle. A handle that has left the model prints
    // nothing.
    auto printChange = [&](int32_t handle) {
        const cAlarm* alarm = rows.Find(handle);
        if (alarm == nullptr) return;
        std::string line = TableLine(*alarm);
        std::string& last = printed[handle];
        if (line == last) return;
        last = line;
        PrintLine(line);
        std::fflush(stdout);
    };

    // Redraws from the top of a cleared screen, cutting each line to the terminal width. Rows that
    // do not fit are counted: height 24 leaves room for 21, so 30 visible alarms show 21 lines and
    // "... 9 more".
    auto draw = [&]() {
        int height = 0, width = 0;
        TerminalSize(height, width);
        lastRows = height;
        lastColumns = width;
        std::vector<const cAlarm*> visible = rows.VisibleRows();
        int running = 0;
        const auto& sources = session.Model().Sources();
        for (const alarmcore::cAlarmSource& s : sources) running += s.m_UpAndRunning ? 1 : 0;
        std::string where = server.empty() ? session.Endpoint() + " (reconnecting)" : server + port;
        std::string title = "alarm-cli watch " + where + "   " + std::to_string(visible.size()) +
                            " alarms   sources running " + std::to_string(running) + "/" +
                            std::to_string(sources.size()) + "   " + NowText();
        if (!listComplete) title += "   (loading)";
        if (session.Standby()) title += "   SERVER IS STANDBY";
        std::string screen = "\x1b[H\x1b[2J";
        auto add = [&](const std::string& line) {
            screen += CutToWidth(line, static_cast<size_t>(width));
            screen += "\r\n";
        };
        add(title);
        add(TableHeader());
        // Title, header and the line that says how many did not fit.
        size_t room = height > 3 ? static_cast<size_t>(height - 3) : 0;
        // Rows come newest activation first, so the oldest are the ones cut.
        for (size_t i = 0; i < visible.size() && i < room; ++i) add(TableLine(*visible[i]));
        if (visible.size() > room) add("... " + std::to_string(visible.size() - room) + " more");
        std::fwrite(screen.data(), 1, screen.size(), stdout);
        std::fflush(stdout);
        lastDrawMs = clock::MonotonicMs();
        dirty = false;
    };

    if (!terminal) {
        PrintLine(TableHeader());
        std::fflush(stdout);
    }
    Event event;
    // StopRequested is polled once per loop, so a stop takes effect within one wait.
    while (!platform::console::StopRequested()) {
        if (terminal) {
            int height = 0, width = 0;
            TerminalSize(height, width);
            if (height != lastRows || width != lastColumns) dirty = true;
            // A change of size forces a redraw. Any redraw waits until kRedrawIntervalMs has
            // passed since the last one.
            if (dirty && clock::MonotonicMs() - lastDrawMs >= kRedrawIntervalMs) draw();
        }
        // Short waits keep Ctrl-C and the redraw pace responsive.
        int waitMs = kRedrawIntervalMs;
        if (terminal && dirty) {
            // While a redraw is pending, the wait ends when it falls due. Drawn 50 ms ago means a
            // 150 ms wait, kept between 0 and 200.
            waitMs = static_cast<int>(
                std::clamp<int64_t>(lastDrawMs + kRedrawIntervalMs - clock::MonotonicMs(), 0, kRedrawIntervalMs));
        }
        // With FollowPair, the session never reports Closed. A pair's loss shows only as an empty
        // ConnectedHost.
        ReadResult result = session.Next(event, waitMs);
        // A pair's takeover: said on its own line, so that the change lines stay what they are.
        if (std::string now = session.ConnectedHost(); now != server) {
            if (!terminal) {
                Error(now.empty() ? "connection to " + server + port + " lost, trying " + session.Endpoint()
                                  : "connected to " + now + port);
            }
            server = now;
            dirty = true;
        }
        // A timeout only brings the loop back to the redraw and stop checks.
        if (result == ReadResult::Timeout) continue;
        if (result == ReadResult::Closed) {
            if (terminal) draw();
            return ReportWait(Wait::Closed, session, common);
        }
        switch (event.kind) {
            case Event::Alarm: {
                const cAlarm* alarm = rows.Find(event.handle);
                // A repeat that changes nothing the row shows neither marks the screen nor prints.
                if (alarm == nullptr || rows.Note(*alarm) == RowChange::None) break;
                dirty = true;
                // Changes seen while the first list loads are not printed one by one. The list's
                // end prints every visible row once.
                if (!terminal && listComplete) printChange(event.handle);
                break;
            }
            case Event::ListEnd:
                // With all, the first ListEnd ends only the control's own list. The second, after
                // the tag list, completes loading.
                if (options.all && !allRequested) {
                    // The control's own list first, then every alarm tag.
                    allRequested = true;
                    if (!session.RequestAllAlarmTags()) return ReportWait(Wait::Closed, session, common);
                    break;
                }
                if (!listComplete && !terminal) {
                    for (const cAlarm* alarm : rows.VisibleRows()) printChange(alarm->m_Handle);
                }
                listComplete = true;
                dirty = true;
                break;
            case Event::SourceChanged: dirty = true; break;
            case Event::Standby:
                dirty = true;
                // In line mode the notice goes to stderr, so stdout keeps only change lines.
                if (!terminal) Error((server.empty() ? session.Endpoint() : server + port) + " has become the standby server");
                break;
            default: break;
        }
    }
    // A last draw after a stop leaves the final state on screen.
    if (terminal) draw();
    return kExitOk;
}

int RunAlarmCommand(const CommonOptions& common, const CommandOptions& options) {
    CliSession session;
    // Normal alarms are kept visible, so that any alarm in use can be named.
    AlarmRows rows(session.Model(), true);
    if (int rc = OpenWithList(common, session, rows); rc != kExitOk) return rc;

    std::vector<int32_t> handles;
    bool unknown = false;
    for (const std::string& target : options.targets) {
        int32_t handle = 0;
        if (!ResolveTarget(rows, target, handle)) {
            ReportUnknown(target);
            unknown = true;
        } else if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
            handles.push_back(handle);
        }
    }
    // Nothing is sent unless every target is known: half a command is worse than none.
    if (unknown) return kExitUsage;

    uint32_t type = options.command == AlarmCommand::Ack       ? net::PACKET_TYPE_ACK
                    : options.command == AlarmCommand::Disable ? net::PACKET_TYPE_DISABLE
                                                               : net::PACKET_TYPE_ENABLE;
    // What each alarm looked like before: its summary, and everything its row shows.
    std::map<int32_t, std::string> beforeSummary, beforeLine;
    std::set<int32_t> pending;
    for (int32_t handle : handles) {
        // Each handle was resolved against the model, so Find finds it.
        const cAlarm& alarm = *rows.Find(handle);
        beforeSummary[handle] = StatusSummary(alarm);
        beforeLine[handle] = CsvLine(alarm);
        // Only alarms whose state should change are waited for. The rest are still sent.
        if (ExpectsEffect(options.command, WireState(alarm))) pending.insert(handle);
        ClientPacketBuilder b;
        // User names are cut to kCommandUserMax bytes. A disable also carries its duration in
        // seconds.
        b.Int32(handle).String(common.user.substr(0, kCommandUserMax)).String(options.comment);
        if (options.command == AlarmCommand::Disable) b.Int32(options.durationSeconds);
        if (!session.Send(type, b.Payload())) return ReportWait(Wait::Closed, session, common);
    }

    // The server does not answer commands; the event they cause is the answer, when it
    // comes. The wait is bounded as a whole, as other alarms may keep the line busy.
    int64_t deadline = clock::MonotonicMs() + TimeoutMs(common);
    Event event;
    // The wait ends when every expected change has come or the single deadline has passed,
    // whichever is first.
    while (!pending.empty()) {
        int64_t left = deadline - clock::MonotonicMs();
        if (left <= 0) break;
        ReadResult result = session.Next(event, static_cast<int>(left));
        if (result == ReadResult::Timeout) break;
        if (result == ReadResult::Closed) return ReportWait(Wait::Closed, session, common);
        if (event.kind != Event::Alarm || pending.count(event.handle) == 0) continue;
        const cAlarm* alarm = rows.Find(event.handle);
        // The whole row is compared, not only the state. A command counts as seen when anything
        // the row shows has changed.
        if (alarm != nullptr && CsvLine(*alarm) != beforeLine[event.handle]) pending.erase(event.handle);
    }

    for (int32_t handle : handles) {
        const std::string& was = beforeSummary[handle];
        const std::string now = StatusSummary(*rows.Find(handle));
        std::string line = TargetName(rows, handle) + ": ";
        // Summaries that differ print as a transition. A still-pending alarm says nothing was seen
        // in time, and any other alarm is reported as unchanged.
        if (was != now) {
            line += was + " -> " + now;
        } else if (pending.count(handle) != 0) {
            line += "still " + now + "; no change seen within " + std::to_string(common.timeoutSeconds) + " s";
        } else {
            line += "unchanged (" + now + ")";
        }
        PrintLine(line);
    }
    return kExitOk;
}

namespace {

// One comment request and its answer. The answer comes as the control reads it: without
// the line ends at its end.
Wait RequestComment(CliSession& session, AlarmRows& rows, const cAlarm& alarm, int idleMs,
                    alarmcore::CommentReply& reply) {
    // The request carries the handle and the tag. Alarm events on the way are noted, and comment
    // answers for other handles are skipped.
    ClientPacketBuilder b;
    b.Int32(alarm.m_Handle).String(alarm.m_Tag);
    if (!session.Send(net::PACKET_TYPE_GET_COMMENT, b.Payload())) return Wait::Closed;
    Event event;
    for (;;) {
        ReadResult result = session.Next(event, idleMs);
        if (result != ReadResult::Event) return WaitOf(result);
        if (event.kind == Event::Alarm) {
            if (const cAlarm* changed = rows.Find(event.handle)) rows.Note(*changed);
        } else if (event.kind == Event::Comment && event.handle == alarm.m_Handle) {
            reply = event.comment;
            return Wait::Done;
        }
    }
}

}  // namespace
// Reads the comment first to learn the file path, sends the new text to that path, then reads the
// comment back to see whether it was stored.
int RunComment(const CommonOptions& common, const std::string& target, const std::string& text) {
    CliSession session;
    AlarmRows rows(session.Model(), true);
    if (int rc = OpenWithList(common, session, rows); rc != kExitOk) return rc;
    int32_t handle = 0;
    if (!ResolveTarget(rows, target, handle)) {
        ReportUnknown(target);
        return kExitUsage;
    }
    const cAlarm& alarm = *rows.Find(handle);
    const std::string name = DisplayText(alarm.m_Tag);

    // The server names the file; writing goes to exactly the path it gave.
    alarmcore::CommentReply old;
    Wait wait = RequestComment(session, rows, alarm, TimeoutMs(common), old);
    if (wait != Wait::Done) return ReportWait(wait, session, common);
    // An empty path in the answer means there is nothing to write to, so nothing is sent.
    if (old.path.empty()) {
        Error(name + ": the server knows no alarm source for this alarm");
        return kExitUsage;
    }
    // What the server could not hand back in one answer would be lost to every reader.
    size_t room = kCommentReplyMax - (4 + 2 + alarm.m_Tag.size() + 2 + old.path.size() + 4);
    // Room subtracts the packet's other parts from the largest answer: an int32, the tag and the
    // path each with a 2-byte length, and a 4-byte length. A tag of 8 bytes and a path of 40 leave
    // 131056 - 60 = 130996.
    if (text.size() > room) {
        Error(name + ": a comment holds at most " + std::to_string(room) + " bytes");
        return kExitUsage;
    }
    ClientPacketBuilder b;
    b.Int32(alarm.m_Handle).String(alarm.m_Tag).String(old.path).Bytes32(text);
    if (!session.Send(net::PACKET_TYPE_SET_COMMENT, b.Payload())) return ReportWait(Wait::Closed, session, common);

    // The server answers nothing, but handles one connection's packets in order: reading
    // the comment back shows whether the file was written. It reads back as the control
    // shows it, without line ends at its end.
    alarmcore::CommentReply now;
    wait = RequestComment(session, rows, alarm, TimeoutMs(common), now);
    if (wait != Wait::Done) return ReportWait(wait, session, common);
    std::string expected = text;
    while (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0) expected.resize(expected.size() - 2);
    // Trailing CR LF pairs are stripped before comparing, so "note\r\n\r\n" is expected back as
    // "note".
    if (now.text != expected) {
        Error(name + ": the server did not store the comment in " + DisplayText(old.path));
        // The mismatch is reported on stderr, and the command still returns kExitOk.
        return kExitOk;
    }
    PrintLine(name + ": comment written to " + DisplayText(old.path) + " (" + std::to_string(text.size()) +
              " bytes, was " + std::to_string(old.text.size()) + " bytes)");
    return kExitOk;
}

int RunSmallComment(const CommonOptions& common, const std::string& target, const std::string& text) {
    // Checked before connecting, so text that is too long never opens a session.
    if (text.size() > kSmallCommentMax) {
        Error("a small comment holds at most " + std::to_string(kSmallCommentMax) + " characters");
        return kExitUsage;
    }
    CliSession session;
    AlarmRows rows(session.Model(), true);
    if (int rc = OpenWithList(common, session, rows); rc != kExitOk) return rc;
    int32_t handle = 0;
    if (!ResolveTarget(rows, target, handle)) {
        ReportUnknown(target);
        return kExitUsage;
    }
    const std::string name = DisplayText(rows.Find(handle)->m_Tag);
    const std::string old = rows.Find(handle)->m_SmallComment;
    ClientPacketBuilder b;
    b.Int32(handle).String(text);
    if (!session.Send(net::PACKET_TYPE_SET_SMALLCOMMENT, b.Payload())) return ReportWait(Wait::Closed, session, common);
    // Identical text is still sent, but no update is awaited.
    if (old == text) {
        PrintLine(name + ": small comment unchanged ('" + DisplayText(text) + "')");
        return kExitOk;
    }
    // The changed object comes back to every list that shows it, this one included.
    int64_t deadline = clock::MonotonicMs() + TimeoutMs(common);
    Event event;
    // The core applies the changed object to the model as Next pumps the connection. The loop
    // needs only to watch the model's small comment, within one overall deadline.
    while (rows.Find(handle)->m_SmallComment != text) {
        int64_t left = deadline - clock::MonotonicMs();
        if (left <= 0) break;
        ReadResult result = session.Next(event, static_cast<int>(left));
        if (result == ReadResult::Timeout) break;
        if (result == ReadResult::Closed) return ReportWait(Wait::Closed, session, common);
    }
    const std::string now = rows.Find(handle)->m_SmallComment;
    if (now == text) {
        PrintLine(name + ": small comment '" + DisplayText(old) + "' -> '" + DisplayText(now) + "'");
    } else {
        PrintLine(name + ": small comment sent; no update seen within " + std::to_string(common.timeoutSeconds) +
                  " s (still '" + DisplayText(now) + "')");
    }
    return kExitOk;
}

int RunStats(const CommonOptions& common, const StatsOptions& options) {
    CliSession session;
    AlarmRows rows(session.Model(), true);
    if (int rc = OpenWithList(common, session, rows); rc != kExitOk) return rc;
    // -1 asks for every alarm when no target is named.
    int32_t handle = -1;
    if (!options.target.empty() && !ResolveTarget(rows, options.target, handle)) {
        ReportUnknown(options.target);
        return kExitUsage;
    }
    protocol::StatisticsRequest request{0, handle, options.tagFilter, options.areaFilter};
    if (!session.Send(net::PACKET_TYPE_GET_STATISTICS, protocol::EncodeStatisticsRequest(request))) return ReportWait(Wait::Closed, session, common);
    std::vector<AlarmStatistics> stats;
    // Statistics packets that fail to decode are skipped. Other view packets are ignored as well.
    Wait wait = ReadUntil(session, rows, net::PACKET_TYPE_STATISTICS_END, TimeoutMs(common), [&](const Event& event) {
        AlarmStatistics s;
        if (event.kind == Event::ViewPacket && event.type == net::PACKET_TYPE_STATISTICS &&
            DecodeStatistics(reinterpret_cast<const uint8_t*>(event.payload.data()), event.payload.size(), s)) {
            stats.push_back(s);
        }
    });
    if (wait != Wait::Done) return ReportWait(wait, session, common);

    if (options.csv) {
        PrintLine("handle,tag,total,last_24_hours,last_7_days");
    } else {
        PrintLine(FitColumn("Tag", 32) + "  " + FitColumn("Total", 10) + "  " + FitColumn("24 hours", 10) +
                  "  7 days");
    }
    for (const AlarmStatistics& s : stats) {
        std::string tag = TargetName(rows, s.handle);
        if (options.csv) {
            PrintLine(Joined({HandleText(s.handle), tag, std::to_string(s.total), std::to_string(s.HourSum()),
                              std::to_string(s.DaySum(7))}));
        } else {
            PrintLine(FitColumn(tag, 32) + "  " + FitColumn(std::to_string(s.total), 10) + "  " +
                      FitColumn(std::to_string(s.HourSum()), 10) + "  " + std::to_string(s.DaySum(7)));
        }
    }
    return kExitOk;
}

int RunSources(const CommonOptions& common) {
    CliSession session;
    // The sources come with the welcome, so no alarm list is read before printing them.
    if (!OpenSession(common, session)) return kExitConnection;
    PrintLine(FitColumn("Index", 6) + "  " + FitColumn("Name", 24) + "  " + FitColumn("Description", 32) + "  " +
              FitColumn("Enabled", 8) + "  Running");
    for (const alarmcore::cAlarmSource& s : session.Model().Sources()) {
        // Indexes come from each source's handle prefix, through SourceIndexOfHandle.
        if (s.m_Placeholder) continue;  // no index to name it by
        PrintLine(FitColumn(std::to_string(SourceIndexOfHandle(s.m_HandlePrefix)), 6) + "  " +
                  FitColumn(DisplayText(s.m_Name), 24) + "  " + FitColumn(DisplayText(s.m_Description), 32) + "  " +
                  FitColumn(s.m_Enabled ? "yes" : "no", 8) + "  " + (s.m_UpAndRunning ? "yes" : "no"));
    }
    return kExitOk;
}

int RunHistory(const CommonOptions& common, const HistoryOptions& options) {
    CliSession session;
    AlarmRows rows(session.Model(), true);
    if (int rc = OpenWithList(common, session, rows); rc != kExitOk) return rc;

    int32_t handle = -1;
    if (!options.tag.empty() && !ResolveTarget(rows, options.tag, handle)) {
        ReportUnknown(options.tag);
        return kExitUsage;
    }
    // A handle given directly is parsed after the tag and replaces its result. It is not checked
    // against the model, only against the server's sources below.
    if (!options.handle.empty() && !ParseHandle(options.handle, handle)) {
        Error("'" + options.handle + "' is not a handle");
        return kExitUsage;
    }
    // The server ends each source it searched with its own end mark, and says nothing at
    // all for a source it does not have: count the marks to come before asking.
    int32_t sourceIndex = -1;
    // Without a handle or source, one end mark per entry of the model's source list is awaited.
    // Handle 0x02000011 narrows it to source 2, and to a single end.
    size_t expectedEnds = session.Model().Sources().size();
    if (handle != -1 || options.source >= 0) {
        int32_t index = handle != -1 ? SourceIndexOfHandle(handle) : options.source;
        if (session.FindSource(index) == nullptr) {
            Error("the server has no alarm source " + std::to_string(index));
            return kExitUsage;
        }
        sourceIndex = index;
        expectedEnds = 1;
    }
    protocol::HistoryRequest request{sourceIndex, handle, options.tagFilter, options.areaFilter,
                                     options.comments ? 1 : 0, static_cast<int32_t>(options.from),
                                     static_cast<int32_t>(options.to)};
    if (!session.Send(net::PACKET_TYPE_GET_HISTORY, protocol::EncodeHistoryRequest(request))) return ReportWait(Wait::Closed, session, common);

    if (options.csv) {
        PrintLine("handle,tag,time,event_type,event,user,comment");
    } else {
        PrintLine(FitColumn("Time", 23) + "  " + FitColumn("Event", 8) + "  " + FitColumn("Tag", 24) + "  " +
                  FitColumn("User", 16) + "  Comment");
    }
    size_t ends = 0;
    Event event;
    while (ends < expectedEnds) {
        ReadResult result = session.Next(event, TimeoutMs(common));
        // Output is flushed before the error, so the history rows already read appear ahead of it.
        if (result != ReadResult::Event) {
            std::fflush(stdout);
            return ReportWait(WaitOf(result), session, common);
        }
        if (event.kind == Event::Alarm) {
            if (const cAlarm* alarm = rows.Find(event.handle)) rows.Note(*alarm);
            continue;
        }
        if (event.kind != Event::ViewPacket) continue;
        // End marks are counted, not matched to sources. The loop stops once the expected number
        // has come.
        if (event.type == net::PACKET_TYPE_HISTORY_END) {
            ++ends;
            continue;
        }
        HistoryRecord record;
        if (event.type != net::PACKET_TYPE_HISTORY ||
            !DecodeHistoryRecord(reinterpret_cast<const uint8_t*>(event.payload.data()), event.payload.size(), record)) {
            continue;
        }
        std::string tag = TargetName(rows, record.handle);
        std::string time = FormatLocalTime(record.time, record.millisecond);
        if (options.csv) {
            // CSV keeps line breaks in the user and the comment, since CsvField quotes them. The
            // table replaces them so that each record stays on one line.
            PrintLine(Joined({HandleText(record.handle), tag, time, std::to_string(record.eventType),
                              EventTypeName(record.eventType), DisplayText(record.user, true),
                              DisplayText(record.comment, true)}));
        } else {
            PrintLine(FitColumn(time, 23) + "  " + FitColumn(EventTypeName(record.eventType), 8) + "  " +
                      FitColumn(tag, 24) + "  " + FitColumn(DisplayText(record.user), 16) + "  " +
                      DisplayText(record.comment));
        }
    }
    return kExitOk;
}

}  // namespace alarmcli
