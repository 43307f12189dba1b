// Renders the desktop icon from the program's own artwork: the cloud of the logo, cut out,
// centred on a square and scaled to each size of the icon theme.
//
//   make_icon OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/quorvane.png

#include "gui/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace {

bool columnIsEmpty(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (qAlpha(image.pixel(x, y)) != 0)
            return false;
    return true;
}

// The logo's leftmost picture: the run of drawn columns that starts at the first drawn one
// and ends before the gap that separates it from the name.
QRect cloudBounds(const QImage& logo) {
    int left = 0;
    while (left < logo.width() && columnIsEmpty(logo, left))
        ++left;
    int right = left;
    while (right < logo.width() && !columnIsEmpty(logo, right))
        ++right;
    int top = logo.height(), bottom = 0;
    for (int x = left; x < right; ++x)
        for (int y = 0; y < logo.height(); ++y)
            if (qAlpha(logo.pixel(x, y)) != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The cloud on a transparent square with a small margin, so it keeps its proportions.
QImage squareIcon(const QImage& logo) {
    const QRect cloud = cloudBounds(logo);
    const int side = std::max(cloud.width(), cloud.height()) * 17 / 16;
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((side - cloud.width()) / 2, (side - cloud.height()) / 2), logo, cloud);
    return square;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: make_icon OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QImage logo = drawLogo().toImage();
    const QImage icon = squareIcon(logo);
    for (const QString& sizeText : arguments.mid(2)) {
        const int size = sizeText.toInt();
        if (size <= 0) {
            std::fprintf(stderr, "make_icon: not a size: %s\n", qPrintable(sizeText));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[1]).arg(size);
        QSaveFile file(folder + QStringLiteral("/quorvane.png"));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
            !icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                 .save(&file, "PNG") ||
            !file.commit()) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
