/*
 * Sets up a table view for alarm rows with whole-row extended selection and no editing. Gaining
 * focus does not change the selection, and the empty text is painted when there are no rows.
 */
#include "client/qt/alarm_grid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>

namespace alarmqt {

AlarmGrid::AlarmGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The view emits customContextMenuRequested instead of showing a menu of its own.
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A grid of 100 000 rows must not measure every row.
    verticalHeader()->setMinimumSectionSize(1);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

QItemSelectionModel::SelectionFlags AlarmGrid::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    // Whatever selection the base class would make on FocusIn becomes NoUpdate; every other event
    // goes the usual way.
    if (event != nullptr && event->type() == QEvent::FocusIn) return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(index, event);
}

void AlarmGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The text is drawn only after the base paint, and only when there is no model or the model
    // has no rows.
    if (model() != nullptr && model()->rowCount() > 0) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(viewport()->rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
}

}  // namespace alarmqt
