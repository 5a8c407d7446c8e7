/*
 * Passes what an AlarmSession reports on to its ListView, where each observer callback becomes
 * calls that update rows, panels, filters, the tree or the history views. The constructor either
 * uses the two given TCP clients or makes its own. It then builds the session over them, with
 * itself as the observer, and a row source over the session's model. The counters and the
 * selection refresh are only marked here; the view's tick applies them later.
 */
#include "client/qt/list_session.h"

#include <QTableView>

#include "client/qt/ansi_text.h"
#include "client/qt/area_tree_view.h"
#include "client/qt/failure_box.h"
#include "client/qt/list_filters.h"
#include "client/qt/history_views.h"
#include "client/qt/list_commands.h"
#include "client/qt/list_view.h"
#include "client/qt/locale_times.h"
#include "protocol/client_protocol.h"

namespace alarmqt {

using namespace alarmcore;

// The initializers rely on the header's member order: the owned clients exist before the
// references bind to them, and the session exists before m_rows reads its model.
ListSession::ListSession(ListView& view, ITcpClient* primary, ITcpClient* secondary)
    : m_view(view),
      m_ownPrimary(primary == nullptr ? std::make_unique<QtTcpClient>() : nullptr),
      m_ownSecondary(secondary == nullptr ? std::make_unique<QtTcpClient>() : nullptr),
      m_primary(primary != nullptr ? *primary : *m_ownPrimary),
      m_secondary(secondary != nullptr ? *secondary : *m_ownSecondary),
      m_session(std::make_unique<AlarmSession>(ControlKind::ListView, m_primary, m_secondary, *this)),
      m_rows(m_session->model) {
    m_session->connection.ApplyMachineDefaults();
    UseLocaleTimes(m_session->model);
}

ListSession::~ListSession() {
    // The sockets close before the session that listens to them goes.
    m_primary.SetEvents(nullptr);
    m_secondary.SetEvents(nullptr);
}

void ListSession::OnModelCleared() {
    m_view.ClearRows();
    // Forgetting the request lets the all-tags view ask the server again after a clear.
    m_view.ForgetAllAlarmTagsRequest();
    m_view.ShowView(Cmd_ViewAlarms);
    m_view.MarkCountersPending();
}

void ListSession::OnAlarmAdded(cAlarm& alarm) {
    // The model numbers its alarms in arrival order, the list its rows the same way.
    int32_t row = m_view.AddRow(alarm.m_RecordIndex + 1, alarm.m_Handle);
    // The row number is written back into the alarm, so later change and status callbacks refresh
    // this same row.
    alarm.m_RecordIndex = row;
    m_view.RefreshRow(row, true);
    m_view.MarkCountersPending();
}

void ListSession::OnAlarmChanged(cAlarm& alarm) {
    m_view.RefreshRow(alarm.m_RecordIndex, true);
    m_view.MarkCountersPending();
}

void ListSession::OnAlarmStatus(cAlarm& alarm) {
    m_view.RefreshRow(alarm.m_RecordIndex, true);
    m_view.MarkCountersPending();
    // A status change can alter which rows show, so the next tick also repopulates and refreshes
    // the tree states.
    m_view.MarkSelectionRefreshPending();
}

void ListSession::OnAlarmStateChange(int32_t handle) { m_view.RaiseAlarmStateChange(handle); }

void ListSession::OnListComplete() {
    m_view.Populate(true);
    m_view.Tree()->RefreshStates();
    m_view.MarkCountersPending();
    // Shows the grid again if an all-tags request had hidden it.
    m_view.ShowAlarmList();
    m_view.Grid()->clearSelection();
}

void ListSession::OnSettingsLoaded() {
    const SettingsTexts& texts = m_session->texts;
    m_view.LoadListSettings([&texts](std::string_view section, std::string_view key, std::string_view def) {
        return texts.Get(section, key, def);
    });
    // The command settings load here along with the list, filter and tree settings.
    m_view.LoadCommandSettings(texts);
    m_view.Filters().LoadSettings(texts);
    m_view.Tree()->Build(texts, m_session->model);
}

void ListSession::OnViewPacket(uint32_t type, std::string_view payload) {
    // Only filter-list, history and statistics packets are handled; every other type is ignored.
    switch (type) {
        case protocol::PACKET_TYPE_COMMONFILTER_BEGIN:
        case protocol::PACKET_TYPE_COMMONFILTER:
        case protocol::PACKET_TYPE_COMMONFILTER_END:
            m_view.Filters().OnFilterPacket(type, payload);
            break;
        case protocol::PACKET_TYPE_HISTORY:
        case protocol::PACKET_TYPE_HISTORY_END:
        case protocol::PACKET_TYPE_STATISTICS:
        case protocol::PACKET_TYPE_STATISTICS_END:
            m_view.History().OnPacket(type, payload);
            break;
        default: break;
    }
}

void ListSession::OnSourcesRebuilt() { m_view.Filters().OnSourcesRebuilt(); }

void ListSession::OnSourcesCleared() { m_view.Filters().OnSourcesCleared(); }

void ListSession::OnConnectionChanged() {
    m_view.SetSessionUp(m_session->connection.SessionEstablished());
}

void ListSession::OnStatusText(const std::string& text) { m_view.SetPanel(1, text); }

void ListSession::OnVersionRejected(const std::string& text) { m_view.SetPanel(1, text); }

void ListSession::OnComment(const CommentReply& reply) { m_view.OnCommentAnswer(reply); }

// The message is converted from ANSI text before it is shown.
void ListSession::OnKeepAliveFailure(const std::string& message) { ShowFailureOnce(m_view, FromAnsi(message)); }

}  // namespace alarmqt
