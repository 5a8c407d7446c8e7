/*
 * Fills the placeholder with a centred, disabled label on the palette's base colour, so the empty
 * area looks like an empty list.
 */
#include "watchdesk/qt/placeholder_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace watchdesk {

PlaceholderAlarmView::PlaceholderAlarmView(QWidget* parent) : AlarmView(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("(ListView)"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

}  // namespace watchdesk
