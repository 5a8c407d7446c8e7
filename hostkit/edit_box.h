// The pop-up edit box of DspEdit: a single-line box at a place over the host's window
// that hands what the operator typed to its task slot.
//
// Enter, and a loss of focus (a click elsewhere, another window activated), take the text
// in the box as the result; Escape leaves the initial text. Either way the task ends and
// the box goes.
//
// Lives on the GUI thread (gui_host.h); the task table is the only thing it shares.
#pragma once

#include <string>

#include <QLineEdit>

#include "hostkit/task_table.h"

namespace hostkit {

class EditBox : public QLineEdit {
    Q_OBJECT

public:
    // On the GUI thread: opens the box for the task. text: 8-bit text (at most 255
    // characters are shown); x, y relative to the reference origin, -1 centres the box
    // on the mouse; a width or height of 0 or less is 50 or 23.
    static void Open(TaskTable& tasks, const TaskTable::Ticket& ticket, const std::string& text, int x, int y,
                     int width, int height);

    ~EditBox() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    EditBox(TaskTable& tasks, const TaskTable::Ticket& ticket);
    void End(bool takeText);

    TaskTable& tasks_;
    TaskTable::Ticket ticket_;
    bool ended_ = false;
};

}  // namespace hostkit
