#include "client/qt/state_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace alarmqt {

namespace {

// A bell-like disc per state: filled when active, ringed when not yet acknowledged, crossed
// when disabled. Shapes differ as well as colours, for operators who cannot tell red from green.
QIcon Draw(int index) {
    constexpr int size = 16;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(2.5, 2.5, 11, 11);
    switch (index) {
    case 0:  // normal: small green dot
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(60, 170, 60));
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        break;
    case 1:  // active, unacknowledged: red disc with a white ring and an exclamation mark
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(8, 5), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.2));
        break;
    case 2:  // active, acknowledged: red disc
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(disc);
        break;
    case 3:  // inactive, unacknowledged: hollow ring with a dot
        p.setPen(QPen(QColor(150, 110, 0), 2));
        p.setBrush(QColor(255, 220, 80));
        p.drawEllipse(disc);
        p.setPen(QPen(QColor(90, 60, 0), 2));
        p.drawPoint(QPointF(8, 8));
        break;
    case 4:  // disabled: grey disc, crossed
        p.setPen(QPen(QColor(80, 80, 80), 1));
        p.setBrush(QColor(170, 170, 170));
        p.drawEllipse(disc);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        break;
    // The history's event pictures beyond the states': returned, disabled, enabled.
    case 8:  // returned to normal: green disc with a tick
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(60, 170, 60));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 1.8));
        p.drawLine(QPointF(5, 8.2), QPointF(7.2, 10.5));
        p.drawLine(QPointF(7.2, 10.5), QPointF(11, 5.5));
        break;
    case 12:  // disabled: grey square with a bar
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(disc, 2, 2);
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        break;
    case 15:  // enabled again: grey square with an open ring
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(225, 225, 225));
        p.drawRoundedRect(disc, 2, 2);
        p.setPen(QPen(QColor(0, 110, 0), 1.8));
        p.drawArc(QRectF(5, 5, 6, 6), 60 * 16, 300 * 16);
        break;
    default:
        return {};
    }
    return QIcon(pm);
}

}  // namespace

QIcon ImageSetEntry(int index) {
    static const std::array<QIcon, kImageSetCount> images = [] {
        std::array<QIcon, kImageSetCount> a;
        for (int i = 0; i < kImageSetCount; ++i) a[static_cast<size_t>(i)] = Draw(i);
        return a;
    }();
    if (index < 0 || index >= kImageSetCount) return {};
    return images[static_cast<size_t>(index)];
}

QIcon StateImage(int index) { return index >= 0 && index < kStateImageCount ? ImageSetEntry(index) : QIcon(); }

}  // namespace alarmqt
