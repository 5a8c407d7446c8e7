/*
 * Passes each AlarmControl property and question from the core to the hosted alarmqt::ListView.
 * Texts go through FromAnsi and ToAnsi, and booleans become -1 or 0. The list is created as this
 * widget's child and laid out with no margins, so it fills the widget and takes its focus. The
 * list's AlarmStateChange is re-emitted as the widget's own signal.
 */
#include "watchdesk/qt/hosted_list_view.h"

#include <QVBoxLayout>

#include "client/qt/ansi_text.h"

namespace watchdesk {

using alarmqt::FromAnsi;
using alarmqt::ToAnsi;

namespace {
// The control takes -1 for true, as the test checks for each right and for Sorted.
int ControlBool(bool b) { return b ? -1 : 0; }
}  // namespace

// m_list is created with this widget as its Qt parent, so it is deleted along with the widget.
HostedListView::HostedListView(QWidget* parent) : AlarmView(parent), m_list(new alarmqt::ListView(this)) {
    m_list->setObjectName(QStringLiteral("AlarmView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // Focus given to the widget goes on to the list.
    setFocusProxy(m_list);
    // Signal-to-signal connection: each event from the list is re-emitted unchanged, with the same
    // handle.
    connect(m_list, &alarmqt::ListView::AlarmStateChange, this, &AlarmView::AlarmStateChange);
}

void HostedListView::SetUserName(const std::string& name) { m_list->SetUserName(FromAnsi(name)); }
void HostedListView::SetAllowUserToAck(bool allow) { m_list->SetAllowUserToAck(ControlBool(allow)); }
void HostedListView::SetAllowUserToBlock(bool allow) { m_list->SetAllowUserToBlock(ControlBool(allow)); }
void HostedListView::SetAllowUserToManage(bool allow) { m_list->SetAllowUserToManage(ControlBool(allow)); }
void HostedListView::SetAllowUserToDisableAlarmSource(bool allow) {
    m_list->SetAllowUserToDisableAlarmSource(ControlBool(allow));
}
void HostedListView::SetAllowUserToGoToPage(bool allow) { m_list->SetAllowUserToGoToPage(ControlBool(allow)); }
void HostedListView::SetAreaFilter(const std::string& filter) { m_list->SetAreaFilter(FromAnsi(filter)); }
void HostedListView::SetAlarmSourceFilter(const std::string& filter) {
    m_list->SetAlarmSourceFilter(FromAnsi(filter));
}
void HostedListView::SetSortKey(const std::string& keys) { m_list->SetSortKey(FromAnsi(keys)); }
void HostedListView::SetSortOrder(const std::string& orders) { m_list->SetSortOrder(FromAnsi(orders)); }
void HostedListView::SetSorted(bool sorted) { m_list->SetSorted(ControlBool(sorted)); }
void HostedListView::SetSortResetTime(int milliseconds) { m_list->SetSortResetTime(milliseconds); }
void HostedListView::SetPrimaryIniFile(const std::string& name) { m_list->SetPrimaryIniFile(FromAnsi(name)); }
void HostedListView::SetServerAddress(const std::string& address) { m_list->SetServerAddress(FromAnsi(address)); }
void HostedListView::SetServerPort(int port) { m_list->SetServerPort(port); }
void HostedListView::SetExecuteMacrol(const std::string& command) { m_list->SetExecuteMacrol(FromAnsi(command)); }

// Taken, not read: the result is there once, and the next tick's question must not see it
// again.
std::string HostedListView::ExecuteMacrol() { return ToAnsi(m_list->TakeExecuteMacrolResult()); }

// Any property number is passed through; the control's reply is converted back to 8-bit text.
std::string HostedListView::GetAlarmProperty(int handle, int property) {
    return ToAnsi(m_list->GetAlarmProperty(handle, property));
}

// A handle the list does not know gives nullopt. A known alarm's state and category come as
// numbers, without going through text.
std::optional<AlarmControl::AlarmFacts> HostedListView::StateAndCategory(int handle) {
    const auto alarm = m_list->AlarmStateAndCategory(handle);
    if (!alarm) return std::nullopt;
    return AlarmFacts{alarm->state, alarm->category};
}

int HostedListView::VisibleSourceFaults() { return m_list->VisibleSourceFaults(); }

}  // namespace watchdesk
