#include "gui/run_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QFontInfo>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>

namespace {

const QColor goodColor(0x1e, 0x6f, 0xd9);
const QColor failedColor(0xd8, 0x20, 0x20);
const QColor durationColor(0x40, 0x40, 0x40);
constexpr int minimumChartHeight = 300;

// The widget's font `steps` pixels smaller: the chart's own fonts are too large for the page.
QFont smallerFont(QFont font, int steps) {
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    font.setPixelSize(std::max(8, pixels - steps));
    return font;
}

// A scale from 0 to a round number above `largest` (1 when there is nothing to show).
QValueAxis* valueAxis(const QString& title, double largest) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, largest > 0 ? largest : 1);
    axis->applyNiceNumbers();
    axis->setLabelFormat(QStringLiteral("%g"));
    return axis;
}

} // namespace

RunChart::RunChart(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("RunChart"));
    setRenderHint(QPainter::Antialiasing);
    // Room for two weeks of rotated dates under the bars and for both scales' titles beside
    // them: below that the chart cuts them short ("02/12 2...", "Duración (m...").
    setMinimumHeight(minimumChartHeight);
    setRuns({});
}

void RunChart::setRuns(const QList<RunOutcome>& newestFirst) {
    shown = runChartData(newestFirst);

    // A failed run's bytes go into the red set and a good run's into the blue one; stacked,
    // each run is one bar of its own colour.
    auto* good = new QBarSet(QStringLiteral("Correcta"));
    auto* failed = new QBarSet(QStringLiteral("Con errores"));
    good->setColor(goodColor);
    failed->setColor(failedColor);
    good->setBorderColor(goodColor);
    failed->setBorderColor(failedColor);
    auto* duration = new QLineSeries;
    duration->setName(QStringLiteral("Duración"));
    duration->setColor(durationColor);
    duration->setPointsVisible(true);
    QStringList labels;
    double largestBytes = 0;
    double longest = 0;
    for (qsizetype i = 0; i < shown.bars.size(); ++i) {
        const RunChartBar& bar = shown.bars[i];
        *good << (bar.failed ? 0 : bar.bytes);
        *failed << (bar.failed ? bar.bytes : 0);
        duration->append(static_cast<qreal>(i), bar.duration);
        labels << bar.label;
        largestBytes = std::max(largestBytes, bar.bytes);
        longest = std::max(longest, bar.duration);
    }
    auto* bars = new QStackedBarSeries;
    bars->append(good);
    bars->append(failed);
    connect(bars, &QStackedBarSeries::hovered, this,
            [this](bool hovering, int index, QBarSet*) { showBarToolTip(hovering, index); });

    auto* chart = new QChart;
    chart->setTitle(shown.bars.isEmpty() ? QStringLiteral("Todavía no hay copias")
                                         : QStringLiteral("Últimas copias"));
    chart->addSeries(bars);
    chart->addSeries(duration);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The page has its own margins: the chart's would only take room from the dates.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->legend()->setFont(font());
    chart->setTitleFont(font());

    auto* runsAxis = new QBarCategoryAxis;
    runsAxis->append(labels);
    runsAxis->setLabelsAngle(-90);
    auto* bytesAxis = valueAxis(shown.byteUnit + QStringLiteral(" copiados"), largestBytes);
    auto* timeAxis = valueAxis(QStringLiteral("Duración (%1)").arg(shown.timeUnit), longest);
    for (QAbstractAxis* axis :
         std::initializer_list<QAbstractAxis*>{runsAxis, bytesAxis, timeAxis}) {
        axis->setLabelsFont(smallerFont(font(), 1));
        axis->setTitleFont(font());
    }
    chart->addAxis(runsAxis, Qt::AlignBottom);
    chart->addAxis(bytesAxis, Qt::AlignLeft);
    chart->addAxis(timeAxis, Qt::AlignRight);
    bars->attachAxis(runsAxis);
    bars->attachAxis(bytesAxis);
    duration->attachAxis(runsAxis);
    duration->attachAxis(timeAxis);

    QChart* previous = this->chart();
    setChart(chart);
    delete previous; // the view gives up the old chart without deleting it
}

void RunChart::showBarToolTip(bool hovering, int index) {
    if (hovering && index >= 0 && index < shown.bars.size())
        QToolTip::showText(QCursor::pos(), shown.bars[index].toolTip, this);
    else
        QToolTip::hideText();
}
