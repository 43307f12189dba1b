#include "gui/running_mark.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap markedPixmap(const QIcon& rest, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    rest.paint(&painter, QRect(0, 0, size, size));
    // A disc over the lower right corner, ringed in white so it stands out on any picture,
    // with a white "play" triangle.
    const qreal disc = size * 0.56;
    const QRectF box(size - disc, size - disc, disc, disc);
    painter.setPen(QPen(Qt::white, size / 16.0));
    painter.setBrush(QColor(0x20, 0xa0, 0x30));
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF c = box.center();
    const qreal r = disc * 0.24;
    QPainterPath play;
    play.moveTo(c.x() - r * 0.7, c.y() - r);
    play.lineTo(c.x() + r, c.y());
    play.lineTo(c.x() - r * 0.7, c.y() + r);
    play.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(play);
    return pixmap;
}

} // namespace

QIcon withRunningMark(const QIcon& rest) {
    QIcon marked;
    // Drawn at the sizes trays ask for most, so the mark is not scaled into a blur.
    for (const int size : {16, 22, 32})
        marked.addPixmap(markedPixmap(rest, size));
    return marked;
}
