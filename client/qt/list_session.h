// What ties a ListView to its server: the two QTcpSocket connections, the control's alarm
// session (settings texts, host filters, model, connection) and the observer that turns the
// connection's news into rows, panels and the control's events.
#pragma once

#include <memory>
#include <string>

#include "client/core/alarm_session.h"
#include "client/core/model_row_source.h"
#include "client/qt/qt_tcp_client.h"

namespace alarmqt {

class ListView;

class ListSession : public alarmcore::IConnectionObserver {
public:
    // Over its own two QTcpSocket connections, or over the two given (tests).
    explicit ListSession(ListView& view, alarmcore::ITcpClient* primary = nullptr,
                         alarmcore::ITcpClient* secondary = nullptr);
    ~ListSession() override;

    alarmcore::AlarmSession& Session() { return *m_session; }
    alarmcore::ListRowSource& Rows() { return m_rows; }

    // IConnectionObserver
    void OnModelCleared() override;
    void OnAlarmAdded(alarmcore::cAlarm& alarm) override;
    void OnAlarmChanged(alarmcore::cAlarm& alarm) override;
    void OnAlarmStatus(alarmcore::cAlarm& alarm) override;
    void OnAlarmStateChange(int32_t handle) override;
    void OnListComplete() override;
    void OnSettingsLoaded() override;
    void OnConnectionChanged() override;
    void OnStatusText(const std::string& text) override;
    void OnVersionRejected(const std::string& text) override;
    void OnKeepAliveFailure(const std::string& message) override;
    void OnComment(const alarmcore::CommentReply& reply) override;
    void OnViewPacket(uint32_t type, std::string_view payload) override;
    void OnSourcesRebuilt() override;
    void OnSourcesCleared() override;

private:
    ListView& m_view;
    std::unique_ptr<QtTcpClient> m_ownPrimary, m_ownSecondary;
    alarmcore::ITcpClient& m_primary;
    alarmcore::ITcpClient& m_secondary;
    std::unique_ptr<alarmcore::AlarmSession> m_session;
    alarmcore::ModelRowSource m_rows;
};

}  // namespace alarmqt
