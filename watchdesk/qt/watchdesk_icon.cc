/*
 * Paints the tray pictures in code: Draw renders one size of a rounded square with a white bell,
 * and WatchdeskIcon puts seven sizes into one icon, from which a panel picks a size.
 */
#include "watchdesk/qt/watchdesk_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace watchdesk {

namespace {

// Drawn on a 64 × 64 grid, scaled to the size asked for.
QPixmap Draw(int size, TrayPicture picture) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is on the 64-unit grid; at 16 px this scale is 0.25.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    // Only this background colour differs between the two pictures.
    p.setBrush(picture == TrayPicture::Alert ? QColor(0xd0, 0x21, 0x1c) : QColor(0x1f, 0x4e, 0x8c));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    QPainterPath bell;
    bell.moveTo(14, 46);
    bell.cubicTo(20, 40, 18, 30, 20, 24);
    bell.cubicTo(22, 15, 28, 12, 32, 12);
    bell.cubicTo(36, 12, 42, 15, 44, 24);
    bell.cubicTo(46, 30, 44, 40, 50, 46);
    bell.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bell);
    p.drawEllipse(QPointF(32, 51), 5, 5);  // the clapper
    p.drawEllipse(QPointF(32, 10), 3, 3);  // the hanger
    return pixmap;
}

}  // namespace

QIcon WatchdeskIcon(TrayPicture picture) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(Draw(size, picture));
    return icon;
}

}  // namespace watchdesk
