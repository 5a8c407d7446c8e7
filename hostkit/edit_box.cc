#include "hostkit/edit_box.h"

#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>

#include "hostkit/answer.h"
#include "hostkit/gui_host.h"
#include "hostkit/qt_text.h"

namespace hostkit {

namespace {
constexpr int kShownCharacters = 255;
constexpr int kDefaultWidth = 50, kDefaultHeight = 23;
}  // namespace

EditBox::EditBox(TaskTable& tasks, const TaskTable::Ticket& ticket)
    // A pop-up: no task bar button, above the host's windows, and a click outside it
    // closes it, which ends the edit like a loss of focus.
    : QLineEdit(nullptr), tasks_(tasks), ticket_(ticket) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName("hostkitEditBox");
    // No more than GetData can hand back.
    setMaxLength(static_cast<int>(kMaxAnswerLength));
}

EditBox::~EditBox() {
    // The task ends once its window is gone, so that a host that waits for it and then
    // exits finds this thread idle (see gui_host.cc).
    destroy();
    gui::WindowWorkDone();
    tasks_.Finish(ticket_);
}

void EditBox::Open(TaskTable& tasks, const TaskTable::Ticket& ticket, const std::string& text, int x, int y,
                   int width, int height) {
    auto* box = new EditBox(tasks, ticket);
    gui::DeleteOnQuit(box);
    if (width <= 0) width = kDefaultWidth;
    if (height <= 0) height = kDefaultHeight;
    QPoint origin = gui::ReferenceOrigin();
    QPoint mouse = QCursor::pos();
    int left = x == -1 ? mouse.x() - width / 2 : origin.x() + x;
    int top = y == -1 ? mouse.y() - height / 2 : origin.y() + y;
    box->setGeometry(std::max(left, 0), std::max(top, 0), width, height);
    box->setText(FromAnsi(std::string_view(text).substr(0, kShownCharacters)));
    box->show();
    box->raise();
    box->activateWindow();
    box->setFocus(Qt::PopupFocusReason);
    box->selectAll();
}

void EditBox::End(bool takeText) {
    if (ended_) return;
    ended_ = true;
    if (takeText) tasks_.SetResult(ticket_, ToAnsi(text()));
    hide();
    deleteLater();
}

void EditBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        End(true);
        return;
    case Qt::Key_Escape:
        End(false);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void EditBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The box's own context menu takes the focus for a moment; anything else ends the edit.
    if (event->reason() != Qt::PopupFocusReason) End(true);
}

void EditBox::closeEvent(QCloseEvent* event) {
    QLineEdit::closeEvent(event);
    End(true);
}

}  // namespace hostkit
