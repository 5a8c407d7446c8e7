// Stands where the alarm list goes until the ListView is fitted in: shows "(ListView)",
// takes every property, and answers every question empty, as a control that has never
// reached a server does.
#pragma once

#include "watchdesk/qt/alarm_view.h"

namespace watchdesk {

class PlaceholderAlarmView : public AlarmView {
    Q_OBJECT
public:
    explicit PlaceholderAlarmView(QWidget* parent = nullptr);

    void SetUserName(const std::string&) override {}
    void SetAllowUserToAck(bool) override {}
    void SetAllowUserToBlock(bool) override {}
    void SetAllowUserToManage(bool) override {}
    void SetAllowUserToDisableAlarmSource(bool) override {}
    void SetAllowUserToGoToPage(bool) override {}
    void SetAreaFilter(const std::string&) override {}
    void SetAlarmSourceFilter(const std::string&) override {}
    void SetSortKey(const std::string&) override {}
    void SetSortOrder(const std::string&) override {}
    void SetSorted(bool) override {}
    void SetSortResetTime(int) override {}
    void SetPrimaryIniFile(const std::string&) override {}
    void SetServerAddress(const std::string&) override {}
    void SetServerPort(int) override {}
    void SetExecuteMacrol(const std::string&) override {}
    std::string ExecuteMacrol() override { return {}; }
    std::string GetAlarmProperty(int, int) override { return {}; }
    int VisibleSourceFaults() override { return 0; }
};

}  // namespace watchdesk
