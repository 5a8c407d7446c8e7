// The Alarm component's ListView in Watchdesk's window: the only child of this widget,
// filling it. Each property Watchdesk puts and each question it asks is passed on; texts
// cross as the system's 8-bit text, booleans become the control's -1 and 0.
#pragma once

#include "client/qt/list_view.h"
#include "watchdesk/qt/alarm_view.h"

namespace watchdesk {

class HostedListView : public AlarmView {
    Q_OBJECT
public:
    explicit HostedListView(QWidget* parent = nullptr);

    alarmqt::ListView& List() const { return *m_list; }

    void SetUserName(const std::string& name) override;
    void SetAllowUserToAck(bool allow) override;
    void SetAllowUserToBlock(bool allow) override;
    void SetAllowUserToManage(bool allow) override;
    void SetAllowUserToDisableAlarmSource(bool allow) override;
    void SetAllowUserToGoToPage(bool allow) override;
    void SetAreaFilter(const std::string& filter) override;
    void SetAlarmSourceFilter(const std::string& filter) override;
    void SetSortKey(const std::string& keys) override;
    void SetSortOrder(const std::string& orders) override;
    void SetSorted(bool sorted) override;
    void SetSortResetTime(int milliseconds) override;
    void SetPrimaryIniFile(const std::string& name) override;
    void SetServerAddress(const std::string& address) override;
    void SetServerPort(int port) override;
    void SetExecuteMacrol(const std::string& command) override;
    std::string ExecuteMacrol() override;
    std::string GetAlarmProperty(int handle, int property) override;
    std::optional<AlarmFacts> StateAndCategory(int handle) override;
    int VisibleSourceFaults() override;

private:
    alarmqt::ListView* m_list;
};

}  // namespace watchdesk
