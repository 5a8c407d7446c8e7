// What Watchdesk needs of the alarm list control it hosts: the properties it sets at start,
// the Macrol command channel, and the numbers it reads through GetAlarmProperty. The
// control's AlarmStateChange event reaches WatchdeskCore::OnAlarmStateChange.
//
// Texts are the system's 8-bit text (Windows-1252), as on the wire; booleans are plain
// bools here (the control's public interface carries them as -1 and 0).
#pragma once

#include <optional>
#include <string>

namespace watchdesk {

// GetAlarmProperty numbers that Watchdesk reads.
namespace alarm_property {
constexpr int kCounts = -1;        // the handle to pass for the numbers 100 and above
constexpr int kState = 0;          // of one alarm: its state number (1 = active, unacknowledged)
constexpr int kCategory = 12;      // of one alarm: its raw category
constexpr int kActiveCount = 100;
constexpr int kUnackedCount = 101;
constexpr int kLoggedIn = 102;     // "0" until the server has accepted the login
constexpr int kConnected = 103;    // "0" while no server connection is open
constexpr int kVersion = 110;      // the control's version text
}  // namespace alarm_property

class AlarmControl {
public:
    virtual ~AlarmControl() = default;

    virtual void SetUserName(const std::string& name) = 0;
    virtual void SetAllowUserToAck(bool allow) = 0;
    virtual void SetAllowUserToBlock(bool allow) = 0;
    virtual void SetAllowUserToManage(bool allow) = 0;
    virtual void SetAllowUserToDisableAlarmSource(bool allow) = 0;
    virtual void SetAllowUserToGoToPage(bool allow) = 0;
    virtual void SetAreaFilter(const std::string& filter) = 0;
    virtual void SetAlarmSourceFilter(const std::string& filter) = 0;
    virtual void SetSortKey(const std::string& keys) = 0;
    virtual void SetSortOrder(const std::string& orders) = 0;
    virtual void SetSorted(bool sorted) = 0;
    virtual void SetSortResetTime(int milliseconds) = 0;
    virtual void SetPrimaryIniFile(const std::string& name) = 0;
    virtual void SetServerAddress(const std::string& address) = 0;
    virtual void SetServerPort(int port) = 0;

    // Sends a Macrol command to the server.
    virtual void SetExecuteMacrol(const std::string& command) = 0;
    // The last Macrol result, once: empty until a new one has arrived.
    virtual std::string ExecuteMacrol() = 0;

    virtual std::string GetAlarmProperty(int handle, int property) = 0;

    // GetAlarmProperty kState and kCategory of one alarm, as the numbers they are: read at
    // every alarm event, so not through their texts. None for a handle the control does
    // not hold.
    struct AlarmFacts {
        int state = 0;
        int category = 0;
    };
    virtual std::optional<AlarmFacts> StateAndCategory(int handle) = 0;

    // How many of the alarm sources this operator sees (those the alarm source filter lets
    // through) are not up and running or not enabled. Sources filtered out are no concern
    // of this operator, so they must not make the tray icon blink.
    virtual int VisibleSourceFaults() = 0;
};

}  // namespace watchdesk
