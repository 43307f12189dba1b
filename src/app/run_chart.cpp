/*
 * Draws the recent runs as one bar each for the bytes copied, with a line for the durations over
 * them. `setRuns` turns the runs into `shown`, builds a whole new chart from it and swaps out the
 * old one; the hover handler later looks up its tooltip in the same `shown`, so bar positions and
 * its indexes must agree.
 */
#include "app/run_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>

namespace {

const QColor goodColor(0x1e, 0x6f, 0xd9);
const QColor failedColor(0xd8, 0x20, 0x20);
const QColor durationColor(0x40, 0x40, 0x40);

} // namespace

RunChart::RunChart(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("RunChart"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(220);
    // Puts up the empty chart, whose title says that there are no runs yet.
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
    // Both sets get a value for each run, the unused one 0, so an index means the same run in
    // both: a good run of 5 and a failed one of 3 give {5, 0} and {0, 3}.
    for (qsizetype i = 0; i < shown.bars.size(); ++i) {
        const RunChartBar& bar = shown.bars[i];
        *good << (bar.failed ? 0 : bar.bytes);
        *failed << (bar.failed ? bar.bytes : 0);
        // The category axis centres its categories on 0, 1, 2 and so on, so the index as x puts
        // the point over its bar.
        duration->append(static_cast<qreal>(i), bar.duration);
        // Labels have to differ: the category axis drops a repeated one, and later bars would
        // stand over the wrong label.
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

    auto* runsAxis = new QBarCategoryAxis;
    runsAxis->append(labels);
    runsAxis->setLabelsAngle(-90);
    auto* bytesAxis = new QValueAxis;
    bytesAxis->setTitleText(shown.byteUnit + QStringLiteral(" copiados"));
    // A tenth of headroom, so a largest value of 50 gives 0 to 55. With no runs, or nothing
    // copied, 0 to 1 avoids a range without height.
    bytesAxis->setRange(0, largestBytes > 0 ? largestBytes * 1.1 : 1);
    bytesAxis->setLabelFormat(QStringLiteral("%.4g"));
    auto* timeAxis = new QValueAxis;
    timeAxis->setTitleText(QStringLiteral("Duración (%1)").arg(shown.timeUnit));
    timeAxis->setRange(0, longest > 0 ? longest * 1.1 : 1);
    timeAxis->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(runsAxis, Qt::AlignBottom);
    chart->addAxis(bytesAxis, Qt::AlignLeft);
    chart->addAxis(timeAxis, Qt::AlignRight);
    // An axis can be attached only once it and the series are in the chart. The two vertical axes
    // keep bytes and time on scales of their own.
    bars->attachAxis(runsAxis);
    bars->attachAxis(bytesAxis);
    duration->attachAxis(runsAxis);
    duration->attachAxis(timeAxis);

    // Fetched before `setChart` replaces it; on the first call it is the chart the view made for
    // itself. Its series and axes are deleted with it.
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
