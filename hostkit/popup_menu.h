// The pop-up menu of DspPopupMenu: a QMenu tree built from the MenuTree a script
// assembled, shown at a place over the host's window; the chosen command's number goes to
// the task slot.
//
// Only one menu is shown at a time: a show while another menu is open ends its task at
// once with "0". A choice, a click elsewhere, Escape or a close call end the menu; the
// result stays "0" unless a command was chosen.
//
// Lives on the GUI thread (gui_host.h); the task table is the only thing it shares.
#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "hostkit/menu_script.h"
#include "hostkit/task_table.h"

class QAction;
class QMenu;

namespace hostkit {

class PopupMenu : public QObject {
    Q_OBJECT

public:
    // On the GUI thread: shows the menu for the task. x, y relative to the reference
    // origin (-1: the mouse); alignment says whether x is the menu's left edge, centre
    // or right edge; folder (with its trailing '/') holds the items' bitmaps.
    static void Show(TaskTable& tasks, const TaskTable::Ticket& ticket, const MenuTree& tree,
                     const std::string& folder, int x, int y, int alignment);

    // On the GUI thread: closes the menu of that task if it is still shown.
    static void Close(const TaskTable::Ticket& ticket);

    // On the GUI thread: the menu shown now, or nullptr (tests).
    static QMenu* Shown();

    ~PopupMenu() override;

private:
    PopupMenu(TaskTable& tasks, const TaskTable::Ticket& ticket);
    void Chosen(QAction* action);
    void End();

    TaskTable& tasks_;
    TaskTable::Ticket ticket_;
    std::unique_ptr<QMenu> root_;
    bool ended_ = false;

    static QPointer<PopupMenu> shown_;  // the one menu on screen
};

}  // namespace hostkit
