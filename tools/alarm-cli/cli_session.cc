/*
 * Runs the alarm core's ListView session on two plain sockets and turns its observer callbacks
 * into a queue of Events that a command reads with Next. Open pumps the SocketDriver until
 * OnSourcesRebuilt marks the welcome, or until OnConnectionChanged reports that nothing is open.
 * Next pumps it until the queue has an event, the connection is lost, or the timeout passes. The
 * flags welcomed_, ended_, opened_, standby_ and follow_ are shared between these callbacks and
 * the reading side.
 */
#include "tools/alarm-cli/cli_session.h"

namespace alarmcli {

using alarmcore::cAlarm;

// The sockets are declared before session_ and driver_, and session_ before driver_, so each
// member is built before the one that takes it.
CliSession::CliSession()
    : session_(alarmcore::ControlKind::ListView, primary_, secondary_, *this),
      driver_(session_.connection, primary_, secondary_) {}

CliSession::~CliSession() = default;

bool CliSession::Open(const std::string& host, uint16_t port, const std::string& userAnsi, int timeoutMs,
                      std::string& error) {
    endpoint_ = host + ":" + std::to_string(port);
    alarmcore::ServerConnection& connection = session_.connection;
    connection.SetUserName(userAnsi.substr(0, 255));
    connection.SetServerAddress(host);
    connection.SetServerPort(port);
    bool everOpen = false;
    // A failed connect ends the wait only when no connection is open: with a pair, the
    // standby's address refuses in the same step in which the active one's opens.
    driver_.RunUntil(
        [&] {
            // everOpen records whether any socket ever opened during the wait. It separates a
            // refused connect from one the server closed or left without a welcome.
            everOpen = everOpen || connection.AnyOpen();
            return welcomed_ || (ended_ && !connection.AnyOpen());
        },
        timeoutMs);
    // opened_ is set only here. Until then Lost() stays false, so Next cannot report Closed for a
    // session that never began.
    if (welcomed_) {
        opened_ = true;
        return true;
    }
    if (!everOpen) {
        error = "cannot connect to " + endpoint_;
    } else if (!connection.AnyOpen()) {
        error = "cannot connect to " + endpoint_ + ": the server closed the connection";
    } else {
        error = "cannot connect to " + endpoint_ + ": no welcome from the server";
    }
    return false;
}

// Queued events are handed out before loss is reported, so answers that arrived before a close are
// still read. With FollowPair, Lost() is never true, and only Event or Timeout result.
ReadResult CliSession::Next(Event& event, int timeoutMs) {
    driver_.RunUntil([&] { return !events_.empty() || Lost(); }, timeoutMs);
    if (!events_.empty()) {
        event = std::move(events_.front());
        events_.pop_front();
        return ReadResult::Event;
    }
    return Lost() ? ReadResult::Closed : ReadResult::Timeout;
}

bool CliSession::Send(uint32_t type, std::string_view payload) {
    return session_.connection.SendPacket(type, payload);
}

// With the primary open, the text before the comma is returned, or the whole address when there is
// no comma. The secondary is named only when a second address exists.
std::string CliSession::ConnectedHost() const {
    // ServerAddress reads back as "primary" or "primary,secondary".
    std::string address = session_.connection.GetServerAddress();
    size_t comma = address.find(',');
    if (session_.connection.IsOpen(0)) return address.substr(0, comma);
    if (session_.connection.IsOpen(1) && comma != std::string::npos) return address.substr(comma + 1);
    return {};
}

// Placeholder entries are skipped. The first other source whose handle prefix maps to index wins.
const alarmcore::cAlarmSource* CliSession::FindSource(int32_t index) const {
    for (const alarmcore::cAlarmSource& s : session_.model.Sources()) {
        if (!s.m_Placeholder && alarmcore::SourceIndexOfHandle(s.m_HandlePrefix) == index) return &s;
    }
    return nullptr;
}

void CliSession::Push(Event::Kind kind, int32_t handle) {
    Event event;
    event.kind = kind;
    event.handle = handle;
    events_.push_back(std::move(event));
}

void CliSession::OnAlarmAdded(cAlarm& alarm) { Push(Event::Alarm, alarm.m_Handle); }
void CliSession::OnAlarmChanged(cAlarm& alarm) { Push(Event::Alarm, alarm.m_Handle); }
void CliSession::OnAlarmStatus(cAlarm& alarm) { Push(Event::Alarm, alarm.m_Handle); }
void CliSession::OnListComplete() { Push(Event::ListEnd); }
void CliSession::OnSourceChanged(int32_t) { Push(Event::SourceChanged); }

// ended_ is never cleared afterwards. It only ends Open's wait, once no socket is open.
void CliSession::OnConnectionChanged() {
    // A connect that failed, or a connection the server closed.
    if (!session_.connection.AnyOpen()) ended_ = true;
}

// The filter flags are set only when sources were chosen. An empty set leaves each source's flag
// as the model built it.
void CliSession::OnSourcesRebuilt() {
    // A welcome starts a session; only a notice after it says this server stands by.
    welcomed_ = true;
    standby_ = false;
    if (onlySources_.empty()) return;
    for (alarmcore::cAlarmSource& s : session_.model.Sources()) {
        s.m_IsIncludedInAlarmSourceFilter =
            !s.m_Placeholder && onlySources_.count(alarmcore::SourceIndexOfHandle(s.m_HandlePrefix)) != 0;
    }
}

void CliSession::OnServerStandby() {
    standby_ = true;
    Push(Event::Standby);
}

// The payload is copied into the queued event, so it outlives the view the callback received.
void CliSession::OnViewPacket(uint32_t type, std::string_view payload) {
    Push(Event::ViewPacket);
    events_.back().type = type;
    events_.back().payload.assign(payload);
}

void CliSession::OnComment(const alarmcore::CommentReply& reply) {
    Push(Event::Comment, reply.handle);
    events_.back().comment = reply;
}

}  // namespace alarmcli
