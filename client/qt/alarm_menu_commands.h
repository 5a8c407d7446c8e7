// The handlers of the alarm pop-up menu's commands on a ListView or a SmallView (any
// AlarmCommandHost): acknowledge, disable for a delay (with the reason dialog when
// RequireDisableComment is on), enable, set inactive or active, remove, clear statistics, the
// alarm comment (asked for, waited for without blocking, shown, saved from the tick), the
// short comment (double-click on its column), the host's entries and the macro pass-through.
// What goes to the server is decided in client/core (operator_commands, dialog_exchange);
// this class ties it to the menu, the dialogs and the control.
//
// The comment wait: the control is disabled (no input reaches it) and shows a wait cursor
// and "Hämtar larmkommentar..." (ListView: in status panel 2), while the host and the tick go on. It
// ends when the answer comes, after kCommentWaitMs, or when the session is lost; the operator
// is told why in the last two cases.
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "client/core/connection_observer.h"
#include "client/core/operator_commands.h"

class QAction;
class QModelIndex;

namespace alarmcore {
class AlarmSession;
struct SettingsTexts;
}  // namespace alarmcore

namespace alarmqt {

class AlarmCommandHost;
class ListView;

class AlarmMenuCommands : public QObject {
    Q_OBJECT
public:
    // The commands of a ListView's menu.
    explicit AlarmMenuCommands(ListView& view);
    // The commands of another control's menu (SmallView), a child of parent.
    AlarmMenuCommands(AlarmCommandHost& host, QObject* parent);
    ~AlarmMenuCommands() override;

    // The disable delay entries, at each settings load.
    void LoadSettings(const alarmcore::SettingsTexts& texts);
    // Step 7 of the tick: the comment wait, then what the closed dialogs leave to send.
    void Tick(int elapsedMs);
    // An answer to a comment request on this control's connection.
    void OnComment(const alarmcore::CommentReply& reply);

    void SetPopupMenuItem(const QString& value);
    QString SelectedPopupMenuItem() const;
    void ExecuteMacrol(const QString& command);

    // Short comment of the alarm with this handle (the double-click on its column).
    void OpenShortComment(int32_t handle);
    // Runs the disable with delay entry k (the menu's entries call it).
    void Disable(int k);
    void OpenAlarmComment();
    bool WaitingForComment() const;

private:
    alarmcore::AlarmSession* Session() const;
    void Send(alarmcore::AlarmCommand command, const std::vector<int32_t>& handles, std::string comment = {},
              int32_t seconds = 0);
    void EndCommentWait(const QString& message);
    void Tell(const QString& message);

    void Connect();

    std::unique_ptr<AlarmCommandHost> m_ownHost;  // the ListView's adapter
    AlarmCommandHost& m_view;
    std::vector<alarmcore::DisableDelay> m_delays{alarmcore::InitialDisableDelay()};
    alarmcore::HostMenuEntries m_hostEntries;
};

}  // namespace alarmqt
