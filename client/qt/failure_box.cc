/*
 * Opens a non-modal critical box for a connection failure unless a visible box of the same text is
 * already open on the parent.
 */
#include "client/qt/failure_box.h"

#include <QMessageBox>

namespace alarmqt {

namespace {
constexpr const char* kFailureBox = "ConnectionFailureBox";
}

void ShowFailureOnce(QWidget& parent, const QString& text) {
    // Only direct children named as failure boxes count; a box closed by the operator deletes
    // itself, so the same failure can open a new one after that.
    for (QMessageBox* open : parent.findChildren<QMessageBox*>(kFailureBox, Qt::FindDirectChildrenOnly))
        if (open->isVisible() && open->text() == text) return;
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Klaxora"), text, QMessageBox::Ok, &parent);
    box->setObjectName(kFailureBox);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace alarmqt
