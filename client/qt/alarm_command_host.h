// What the alarm pop-up menu's commands need of the control they belong to, so that one set
// of handlers (AlarmMenuCommands) serves ListView and SmallView alike: the menu's actions by
// command id, the alarms a command acts on, the control's session, user, rights and
// settings, and where the comment wait is shown.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "client/core/dialog_exchange.h"
#include "client/core/list_settings.h"

class QAction;
class QMenu;
class QWidget;

namespace alarmcore {
class AlarmSession;
}

namespace alarmqt {

class AlarmCommandHost {
public:
    virtual ~AlarmCommandHost() = default;

    // The control itself: disabled during the comment wait, parent of the dialogs.
    virtual QWidget& Widget() = 0;
    // Owner_ListView or Owner_SmallView in the dialogs' exchange records.
    virtual alarmcore::ExchangeOwner Owner() const = 0;
    // A menu entry's action by its command id; null for an unknown id.
    virtual QAction* Command(int id) const = 0;
    virtual QAction* AddMenuCommand(QMenu* menu, int id, const QString& caption) = 0;
    virtual void RemoveCommand(int id) = 0;
    virtual QMenu* PopupMenu() const = 0;
    // Null without a server.
    virtual alarmcore::AlarmSession* Session() const = 0;
    // The alarms the command being run acts on, in the grid's order.
    virtual std::vector<int32_t> CommandHandles() const = 0;
    virtual QString UserName() const = 0;
    virtual bool AckAllowed() const = 0;
    // RequireDisableComment, DoubleAckAllowed, AppendInfoToAlarmComment of the last load.
    virtual const alarmcore::ListViewSettings& Settings() const = 0;
    // A text that says the control waits (empty: the wait is over, show what was there).
    virtual void ShowWaitText(const QString& text) = 0;
    virtual void RaisePopupMenuItemClick() = 0;
};

}  // namespace alarmqt
