// alarm-cli's connection to Heraldon: the Alarm component's own core (the same connection,
// model and settings lookup as the ListView control) on plain sockets, with every wait
// bounded. What the connection reports is queued as events, so that a command reads the
// server's answers one at a time, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>

#include "client/core/alarm_session.h"
#include "client/core/socket_tcp_client.h"

namespace alarmcli {

struct Event {
    enum Kind {
        Alarm,          // the model changed this alarm (full record or status)
        ListEnd,        // the end of an alarm list
        ViewPacket,     // statistics, history or common filters, as they came
        Comment,        // the answer to a comment request
        SourceChanged,  // an alarm source was started, stopped, connected or lost
        Standby,        // the server has become the standby server
    };
    Kind kind = Alarm;
    int32_t handle = 0;
    uint32_t type = 0;
    std::string payload;
    alarmcore::CommentReply comment;
};

enum class ReadResult { Event, Timeout, Closed };

class CliSession : private alarmcore::IConnectionObserver {
public:
    CliSession();
    ~CliSession() override;

    // The tag and area filters of the list requests, and the sources whose alarms are
    // asked for and shown (empty: every source). Set before Open.
    alarmcore::HostFilters& Filters() { return session_.filters; }
    void OnlySources(std::set<int32_t> indexes) { onlySources_ = std::move(indexes); }

    // Connects, identifies as an operator's list client under userAnsi and waits for the
    // welcome. On failure error holds a message for the operator.
    bool Open(const std::string& host, uint16_t port, const std::string& userAnsi, int timeoutMs,
              std::string& error);

    // The next event within timeoutMs (0: only what has already arrived).
    ReadResult Next(Event& event, int timeoutMs);
    bool Send(uint32_t type, std::string_view payload = {});
    // The list of every alarm tag, normal ones too (asked for once the control's own list
    // has come).
    bool RequestAllAlarmTags() { return session_.connection.RequestAlarmList(true); }

    // With the two servers of a pair, a lost connection is no end: the connection tries
    // both again as the control does (after 10 s without one, 5 s after a standby notice),
    // and the next session's list replaces the model.
    void FollowPair() { follow_ = true; }
    // The server of the open connection; empty while none is open.
    std::string ConnectedHost() const;

    alarmcore::AlarmModel& Model() { return session_.model; }
    const std::string& Endpoint() const { return endpoint_; }
    const alarmcore::cAlarmSource* FindSource(int32_t index) const;
    bool Standby() const { return standby_; }

private:
    void Push(Event::Kind kind, int32_t handle = 0);
    bool Lost() const { return opened_ && !follow_ && !session_.connection.AnyOpen(); }

    // What the connection reports.
    void OnAlarmAdded(alarmcore::cAlarm& alarm) override;
    void OnAlarmChanged(alarmcore::cAlarm& alarm) override;
    void OnAlarmStatus(alarmcore::cAlarm& alarm) override;
    void OnListComplete() override;
    void OnSourcesRebuilt() override;
    void OnSourceChanged(int32_t index) override;
    void OnServerStandby() override;
    void OnConnectionChanged() override;
    void OnViewPacket(uint32_t type, std::string_view payload) override;
    void OnComment(const alarmcore::CommentReply& reply) override;

    alarmcore::SocketTcpClient primary_, secondary_;
    alarmcore::AlarmSession session_;
    alarmcore::SocketDriver driver_;
    std::string endpoint_;
    std::set<int32_t> onlySources_;
    std::deque<Event> events_;
    bool welcomed_ = false;
    bool ended_ = false;
    bool opened_ = false;
    bool standby_ = false;
    bool follow_ = false;
};

}  // namespace alarmcli
