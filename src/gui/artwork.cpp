/*
 * Paints the program's logo and small icons with QPainter instead of loading image files.
 * drawCloud gives the logo and the first icon the same shape and colour, and smallIcon supplies
 * the canvas on which the cloud, lamps and ring are drawn. Everything passes through QPixmap, so
 * the GUI application object must exist before any of these functions is called.
 */
#include "gui/artwork.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace {

// Every measure is a fraction of `box`, so one shape serves both sizes. With the logo's box (4, 8,
// 110, 84) the left circle starts at x = 4 + 5.5 = 9.5 and y = 8 + 37.8 = 45.8.
void drawCloud(QPainter& painter, const QRectF& box, const QColor& color) {
    const qreal w = box.width(), h = box.height(), x = box.x(), y = box.y();
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill); // the overlapping circles make one solid cloud
    cloud.addEllipse(QRectF(x + 0.05 * w, y + 0.45 * h, 0.4 * w, 0.45 * h));
    cloud.addEllipse(QRectF(x + 0.25 * w, y + 0.15 * h, 0.45 * w, 0.6 * h));
    cloud.addEllipse(QRectF(x + 0.55 * w, y + 0.4 * h, 0.4 * w, 0.5 * h));
    // Gives the cloud its flat base: the rectangle ends at 0.9 of the height, level with the two
    // outer circles, and fills the gap under the middle one, which ends at 0.75.
    cloud.addRect(QRectF(x + 0.25 * w, y + 0.6 * h, 0.5 * w, 0.3 * h));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(cloud.simplified());
}

// A 16 x 16 transparent icon painted by `draw` with antialiasing.
QIcon smallIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting must be over before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// The gradient starts at (6, 6), up and left of the disc's centre at (8, 8), which makes the lamp
// look lit from that side. Capturing `lit` by reference works because smallIcon calls the lambda
// before it returns.
QIcon lamp(const QColor& lit) {
    return smallIcon([&lit](QPainter& painter) {
        QRadialGradient glow(QPointF(6, 6), 8);
        glow.setColorAt(0, lit.lighter(170));
        glow.setColorAt(1, lit.darker(130));
        painter.setPen(QPen(lit.darker(180), 1));
        painter.setBrush(glow);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    });
}

QIcon cloudIcon() {
    return smallIcon([](QPainter& painter) {
        drawCloud(painter, QRectF(0, 1, 16, 14), QColor(0x1e, 0x6f, 0xd9));
    });
}

QIcon ring() {
    return smallIcon([](QPainter& painter) {
        // The pen lies half on each side of the circle, so the ring reaches from 1.25 to 14.75 and
        // stays inside the 16 pixels.
        painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
}

} // namespace

QPixmap drawLogo() {
    QPixmap pixmap(400, 100);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawCloud(painter, QRectF(4, 8, 110, 84), QColor(0x1e, 0x6f, 0xd9));
    painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An upward arrow on the cloud: x = 59 is the middle of its box (4 + 110 / 2), and the head
    // reaches 14 to each side.
    painter.drawLine(QPointF(59, 78), QPointF(59, 44));
    painter.drawPolyline(QPolygonF({QPointF(45, 56), QPointF(59, 42), QPointF(73, 56)}));
    // The largest size at which the name fits beside the cloud, whatever font the system has.
    const QRectF textBox(124, 0, 272, 100);
    QFont font(QStringLiteral("Sans Serif"), 40, QFont::Bold);
    // Tries 54, 52 and so on down to 14; if even 14 is too wide, that size stays. The first pass
    // already replaces the 40 points given to the constructor.
    for (int size = 54; size > 12; size -= 2) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(QStringLiteral("Quorvane")) <= textBox.width())
            break;
    }
    painter.setFont(font);
    painter.setPen(QColor(0x23, 0x2f, 0x3e));
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quorvane"));
    return pixmap;
}

// Position alone tells the icons apart: 0 is the cloud, 1 the red lamp, 2 the green lamp and 3 the
// grey ring.
std::array<QIcon, 4> drawImageList() {
    return {cloudIcon(), lamp(QColor(0xd8, 0x20, 0x20)), lamp(QColor(0x20, 0xb0, 0x30)), ring()};
}

// Paints on a pixmap of its own, so the icon passed in stays as it was. The coordinates count on a
// 16 x 16 picture.
QIcon withWarningSign(const QIcon& icon) {
    QPixmap pixmap = icon.pixmap(16, 16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Covers only the lower right, from x = 7 and y = 6.5, so the rest of the icon still shows.
    const QPolygonF triangle({QPointF(11.5, 6.5), QPointF(16, 15.5), QPointF(7, 15.5)});
    painter.setPen(QPen(QColor(0x5a, 0x3c, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xff, 0xc1, 0x07));
    painter.drawPolygon(triangle);
    painter.setPen(QPen(Qt::black, 1.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 12.2));
    // The round cap turns this single point into the dot of the exclamation mark, 1.4 wide like
    // the stroke above it.
    painter.drawPoint(QPointF(11.5, 14.2));
    painter.end();
    return QIcon(pixmap);
}
