// The chart of past runs filled from a small history: one bar per run, blue or red by how it
// went, its duration on a second scale.
#include "form_fixture.h"

#include "gui/run_chart.h"
#include "stats/stats_test_support.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace {

// Start of run day 0. The other runs start whole days later, so their labels differ only in the
// date: day 2 is "03/12 03:00".
const QDateTime firstStart(QDate(2026, 12, 1), QTime(3, 0, 0));

// Builds a run that started `day` days after the first and lasted `seconds`. Any `errors` above
// zero makes it a failed run for the chart.
RunOutcome run(int day, std::int64_t bytes, qint64 seconds, int errors) {
    RunOutcome outcome;
    outcome.started = firstStart.addDays(day);
    outcome.ended = outcome.started.addSecs(seconds);
    outcome.jobs = 2;
    outcome.bytes = bytes;
    outcome.errors = errors;
    outcome.reportDelivered = true;
    return outcome;
}

// Finds the first series of the wanted type, so tests do not depend on the order in which the
// chart adds them. Gives null when there is none.
template <typename Series> Series* seriesOf(QChart* chart) {
    for (QAbstractSeries* series : chart->series())
        if (auto* found = qobject_cast<Series*>(series))
            return found;
    return nullptr;
}

QList<qreal> valuesOf(const QBarSet* set) {
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

// Three runs, newest first, as the history keeps them: the middle one failed.
const QList<RunOutcome> history = {
    run(2, 4000000, 240, 0),
    run(1, 1500000, 180, 2),
    run(0, 2500000, 60, 0),
};

// Fills a real chart widget with made-up runs and reads the result back from the Qt chart objects,
// without a window or a program folder.
class RunChartFilled : public ::testing::Test {
  protected:
    // Declared before `chart`, so the fixed locale already holds while the chart is built and is
    // dropped only after it. The expected texts, such as "1.50 MB", need its decimal point.
    UserLocaleScope locale{QLocale::c()};
    RunChart chart;
};

TEST_F(RunChartFilled, OneBarPerRunOldestOnTheLeftFailedRunsRed) {
    chart.setRuns(history);
    QChart* drawn = chart.chart();
    auto* bars = seriesOf<QStackedBarSeries>(drawn);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    QBarSet* good = bars->barSets()[0];
    QBarSet* failed = bars->barSets()[1];
    EXPECT_EQ(good->label(), QStringLiteral("Correcta"));
    EXPECT_EQ(failed->label(), QStringLiteral("Con errores"));
    EXPECT_EQ(failed->color(), QColor(0xd8, 0x20, 0x20));
    EXPECT_NE(good->color(), failed->color());
    // Bytes are shown in millions, so 2500000 gives 2.5. Both sets have a place for every run,
    // with 0 in the one it does not belong to; that keeps position i the same run in bars, labels
    // and duration.
    EXPECT_EQ(valuesOf(good), (QList<qreal>{2.5, 0, 4}));
    EXPECT_EQ(valuesOf(failed), (QList<qreal>{0, 1.5, 0}));

    auto* runsAxis = qobject_cast<QBarCategoryAxis*>(drawn->axes(Qt::Horizontal).value(0));
    ASSERT_NE(runsAxis, nullptr);
    EXPECT_EQ(runsAxis->categories(),
              (QStringList{QStringLiteral("01/12 03:00"), QStringLiteral("02/12 03:00"),
                           QStringLiteral("03/12 03:00")}));
    const auto valueAxes = drawn->axes(Qt::Vertical);
    ASSERT_EQ(valueAxes.size(), 2);
    EXPECT_EQ(qobject_cast<QValueAxis*>(valueAxes[0])->titleText(), QStringLiteral("MB copiados"));
    EXPECT_EQ(qobject_cast<QValueAxis*>(valueAxes[1])->titleText(),
              QStringLiteral("Duración (min)"));
    // The scale has to reach the tallest bar, 4 MB, but may be rounded up beyond it.
    EXPECT_GE(qobject_cast<QValueAxis*>(valueAxes[0])->max(), 4);

    auto* duration = seriesOf<QLineSeries>(drawn);
    ASSERT_NE(duration, nullptr);
    // x is the position of the bar and y the minutes: 60, 180 and 240 seconds give 1, 3 and 4.
    EXPECT_EQ(duration->points(), (QList<QPointF>{QPointF(0, 1), QPointF(1, 3), QPointF(2, 4)}));
    EXPECT_EQ(chart.data().bars[1].toolTip,
              QStringLiteral("02/12/2026 03:00: 1.50 MB en 00:03:00, errores: 2"));
}

TEST_F(RunChartFilled, ANewHistoryReplacesTheOldBars) {
    chart.setRuns(history);
    // With only 900 bytes to show, the bar's value is 900 and not 0.0009: the unit follows the
    // size of the amounts.
    chart.setRuns({run(5, 900, 30, 0)});
    auto* bars = seriesOf<QStackedBarSeries>(chart.chart());
    ASSERT_NE(bars, nullptr);
    // Still one bar series and one line; a second fill that only added would give four.
    EXPECT_EQ(chart.chart()->series().size(), 2);
    EXPECT_EQ(valuesOf(bars->barSets()[0]), QList<qreal>{900});
    EXPECT_EQ(chart.chart()->title(), QStringLiteral("Últimas copias"));

    chart.setRuns({});
    EXPECT_EQ(chart.chart()->title(), QStringLiteral("Todavía no hay copias"));
    // Without runs the two sets remain, only empty, so the lookup by position still works.
    EXPECT_EQ(seriesOf<QStackedBarSeries>(chart.chart())->barSets()[0]->count(), 0);
}

} // namespace

// Drawn at the height the "Historial" page gives it, two weeks of runs keep every date and
// both scales' titles whole (Qt shortens a text that does not fit with "...").
TEST_F(RunChartFilled, DatesAndScaleTitlesFitAtThePagesHeight) {
    QList<RunOutcome> twoWeeks;
    // Counts down to give the runs newest first, as setRuns takes them. Amounts go from 40 to 160
    // MB and durations from 10 to 23 minutes; days 0, 5 and 10 failed.
    for (int day = 13; day >= 0; --day)
        twoWeeks << run(day, 40000000 * (day % 4 + 1), 600 + 60 * day, day % 5 == 0 ? 1 : 0);
    chart.setRuns(twoWeeks);
    chart.resize(480, chart.minimumHeight());
    chart.show();
    // Lets the pending show and layout events run; the texts are shortened, if at all, only when
    // the chart is laid out.
    QCoreApplication::processEvents();
    QStringList texts;
    for (const QGraphicsItem* item : chart.scene()->items())
        if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
            text && text->isVisible())
            texts << text->toPlainText();
    for (const QString& label : {QStringLiteral("01/12 03:00"), QStringLiteral("14/12 03:00")})
        EXPECT_TRUE(texts.contains(label)) << texts.join(u'|').toStdString();
    // Both the ellipsis character and three dots are looked for, as either can mark a shortened
    // text.
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(u'…') || text.contains(QStringLiteral("...")))
            << text.toStdString();
    for (QAbstractAxis* axis : chart.chart()->axes())
        EXPECT_FALSE(axis->labelsTruncated()) << axis->titleText().toStdString();
}
