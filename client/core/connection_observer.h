// What the server connection tells the views of its control. Every call comes on the
// control's user-interface thread, from inside a connection event or a timer tick; the
// model has already changed when it comes. Each has an empty default, so a view takes only
// what it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace alarmcore {

class cAlarm;

// The answer to a comment request (filled into the comment exchange).
struct CommentReply {
    int32_t handle = 0;
    std::string tag;
    std::string path;  // where the comment is written back; empty when the source is gone
    std::string text;  // trailing "\r\n" pairs removed
};

class IConnectionObserver {
public:
    virtual ~IConnectionObserver() = default;

    // --- the model ---
    // Every alarm is gone (the settings arrived, or the session was lost): delete the rows,
    // forget the all-alarm-tags request, back to view mode 0.
    virtual void OnModelCleared() {}
    // A full record: a new alarm (a row to append) or a changed one.
    virtual void OnAlarmAdded(cAlarm& alarm) {}
    virtual void OnAlarmChanged(cAlarm& alarm) {}
    // A status update of a known alarm: refresh its row; counters and selection pending.
    virtual void OnAlarmStatus(cAlarm& alarm) {}
    // The control's event AlarmStateChange, for alarms of visible sources.
    virtual void OnAlarmStateChange(int32_t handle) {}
    // The end of a list: populate, tree counters, show the list and clear its selection.
    virtual void OnListComplete() {}
    // The welcome's sources replaced the list (rebuild the alarm source menu).
    virtual void OnSourcesRebuilt() {}
    // One source's state changed (its menu icon).
    virtual void OnSourceChanged(int32_t index) {}
    // The source list was emptied with the model, when the session was lost.
    virtual void OnSourcesCleared() {}

    // --- the session ---
    // The four settings files are in and the model is empty: the settings load.
    virtual void OnSettingsLoaded() {}
    // A connection opened, closed or failed (the connection display).
    virtual void OnConnectionChanged() {}
    // Status bar panel 1.
    virtual void OnStatusText(const std::string& text) {}
    // The server speaks another protocol version; nothing it sends is used.
    virtual void OnVersionRejected(const std::string& text) {}
    // The server has become the standby server of its pair; the control tries again
    // sooner once it is dropped.
    virtual void OnServerStandby() {}
    // No keepalive in time. The connection has already given up the session and will
    // reconnect on the next tick: show the message without waiting for it.
    virtual void OnKeepAliveFailure(const std::string& message) {}

    // --- packets other views handle ---
    // Statistics, history and common filter packets, with their payload as it came.
    virtual void OnViewPacket(uint32_t type, std::string_view payload) {}
    virtual void OnComment(const CommentReply& reply) {}
};

}  // namespace alarmcore
