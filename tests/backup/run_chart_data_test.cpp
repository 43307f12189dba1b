/*
 * Checks how a list of finished runs, newest first, becomes the bars of a chart, oldest first. The
 * helper builds runs a whole number of days after a fixed start, so labels, sizes and durations
 * can be worked out by hand. One unit for bytes and one for time serve the whole chart, so each
 * bar's values depend on the largest run.
 */
#include "backup/run_chart_data.h"
#include "stats/stats_test_support.h"

#include <gtest/gtest.h>

namespace {

// Late in the evening and in local time, the time the labels show.
const QDateTime firstStart(QDate(2026, 12, 1), QTime(22, 30, 0));

// A run `day` days after the first, of `bytes` and `seconds`.
RunOutcome run(int day, std::int64_t bytes, qint64 seconds, int errors = 0) {
    RunOutcome outcome;
    outcome.started = firstStart.addDays(day);
    outcome.ended = outcome.started.addSecs(seconds);
    outcome.bytes = bytes;
    outcome.errors = errors;
    outcome.reportDelivered = true;
    return outcome;
}

TEST(RunChartData, DrawsTheRunsOldestFirstWithTheirDurationAndFailures) {
    // The C locale fixes the decimal point, so the tool tip reads 2.50 whatever the machine's
    // settings.
    const UserLocaleScope locale{QLocale::c()};
    // The runs go in newest first and come out reversed. The largest values choose the units, MB
    // and minutes, so 1500000 bytes become 1.5 and 90 s become 1.5.
    const RunChartData data = runChartData({run(2, 2500000, 300, 1), run(1, 1500000, 90)});
    ASSERT_EQ(data.bars.size(), 2);
    EXPECT_EQ(data.byteUnit, QStringLiteral("MB"));
    EXPECT_EQ(data.timeUnit, QStringLiteral("min"));
    EXPECT_EQ(data.bars[0].label, QStringLiteral("02/12 22:30"));
    EXPECT_DOUBLE_EQ(data.bars[0].bytes, 1.5);
    EXPECT_DOUBLE_EQ(data.bars[0].duration, 1.5);
    EXPECT_FALSE(data.bars[0].failed);
    EXPECT_EQ(data.bars[1].label, QStringLiteral("03/12 22:30"));
    EXPECT_DOUBLE_EQ(data.bars[1].bytes, 2.5);
    EXPECT_DOUBLE_EQ(data.bars[1].duration, 5);
    EXPECT_TRUE(data.bars[1].failed);
    EXPECT_EQ(data.bars[1].toolTip, QStringLiteral("03/12/2026 22:30: 2.50 MB en 00:05:00, "
                                                   "errores: 1"));
}

// Rows two and three stand on both sides of two limits: 999 bytes stay in B while 1000 become KB,
// and 119 s stay in seconds while 120 become minutes.
TEST(RunChartData, UnitsSuitTheLargestRun) {
    const struct {
        const char* name;
        std::int64_t bytes;
        qint64 seconds;
        const char* byteUnit;
        const char* timeUnit;
    } cases[] = {
        {"nothing copied", 0, 0, "B", "s"},
        {"bytes and seconds", 999, 119, "B", "s"},
        {"kilobytes, two minutes", 1000, 120, "KB", "min"},
        {"gigabytes, two hours", 3000000000, 7200, "GB", "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra run of one byte and one second shows that the largest run chooses the units
        // for the whole chart.
        const RunChartData data = runChartData({run(0, c.bytes, c.seconds), run(1, 1, 1)});
        EXPECT_EQ(data.byteUnit.toStdString(), c.byteUnit);
        EXPECT_EQ(data.timeUnit.toStdString(), c.timeUnit);
    }
}

TEST(RunChartData, KeepsTheNewestThirtyRuns) {
    QList<RunOutcome> newestFirst;
    // Days 34 down to 0 make 35 runs. The thirty newest are days 34 to 5, so the first bar is day
    // 5.
    for (int day = 34; day >= 0; --day)
        newestFirst << run(day, 1000 * (day + 1), 10);
    const RunChartData data = runChartData(newestFirst);
    ASSERT_EQ(data.bars.size(), 30);
    EXPECT_EQ(data.bars.front().label, firstStart.addDays(5).toString(u"dd/MM HH:mm"));
    EXPECT_EQ(data.bars.back().label, firstStart.addDays(34).toString(u"dd/MM HH:mm"));
    EXPECT_TRUE(runChartData({}).bars.isEmpty());
}

TEST(RunChartData, RunsInTheSameMinuteKeepTheirOwnBar) {
    // Three runs share one start. The first bar keeps the plain label and the later ones get a
    // number, so no two bars have the same label.
    const RunChartData data = runChartData({run(0, 3, 1), run(0, 2, 1), run(0, 1, 1)});
    ASSERT_EQ(data.bars.size(), 3);
    EXPECT_EQ(data.bars[0].label, QStringLiteral("01/12 22:30"));
    EXPECT_EQ(data.bars[1].label, QStringLiteral("01/12 22:30 (2)"));
    EXPECT_EQ(data.bars[2].label, QStringLiteral("01/12 22:30 (3)"));
}

} // namespace
