/*
 * Checks how one TStats snapshot turns into a phase, an optional fraction and the texts shown for
 * a run. Each row is copied into a TStats and passed to runProgress, and the result then goes to
 * trayToolTip, so both steps are checked on the same data. A positive byte total wins over the
 * check counts; without one, a positive check total means comparing, and with neither the run
 * counts as starting.
 */
#include "stats/run_progress.h"
#include "stats/stats.h"
#include <gtest/gtest.h>

#include <optional>

namespace {

// The rows fill this by position, so the order of the members is part of the table: swapping two
// of them would still compile and change what the rows mean.
struct Snapshot {
    std::int64_t bytes = 0;
    std::int64_t totalBytes = 0;
    std::int32_t checks = 0;
    std::int32_t totalChecks = 0;
    std::optional<double> eta;
};

TStats statsOf(const Snapshot& snapshot) {
    TStats stats;
    stats.bytes = snapshot.bytes;
    stats.totalBytes = snapshot.totalBytes;
    stats.checks = snapshot.checks;
    stats.totalChecks = snapshot.totalChecks;
    stats.eta = snapshot.eta;
    return stats;
}

using Phase = RunProgress::Phase;

// Percentages are cut, not rounded: 999999999 of 1000000000 gives 99 %, so 100 % appears only once
// the total is reached. A ratio above one is held at 1.0. The time left is cut to whole seconds as
// well: 20.7 shows 00:00:20, and 11410 s, being 3 h, 10 min and 10 s, shows 03:10:10.
TEST(RunProgress, FromOneSnapshotOfTheRun) {
    const struct {
        const char* name;
        Snapshot snapshot;
        Phase phase;
        // Empty in the checking and starting rows, where there is no positive byte total to divide
        // by.
        std::optional<double> fraction;
        const char* percent;
        const char* timeLeft;
        const char* text;
        const char* toolTip;
    } cases[] = {
        {"under way",
         {66060291, 157286406, 0, 0, 20.7},
         Phase::Copying,
         66060291 / 157286406.0,
         "42 %",
         "quedan 00:00:20",
         "42 %, quedan 00:00:20",
         "Copiando: 42 %, quedan 00:00:20"},
        {"hours left",
         {1, 1000, 0, 0, 11410},
         Phase::Copying,
         0.001,
         "0 %",
         "quedan 03:10:10",
         "0 %, quedan 03:10:10",
         "Copiando: 0 %, quedan 03:10:10"},
        {"null eta shows no time left",
         {500, 1000, 0, 0, std::nullopt},
         Phase::Copying,
         0.5,
         "50 %",
         "",
         "50 %",
         "Copiando: 50 %"},
        {"a negative eta is no time left",
         {500, 1000, 0, 0, -1},
         Phase::Copying,
         0.5,
         "50 %",
         "",
         "50 %",
         "Copiando: 50 %"},
        {"one byte short is not yet 100",
         {999999999, 1000000000, 0, 0, 0},
         Phase::Copying,
         0.999999999,
         "99 %",
         "quedan 00:00:00",
         "99 %, quedan 00:00:00",
         "Copiando: 99 %, quedan 00:00:00"},
        {"every byte sent",
         {1000, 1000, 4, 4, 0},
         Phase::Copying,
         1.0,
         "100 %",
         "quedan 00:00:00",
         "100 %, quedan 00:00:00",
         "Copiando: 100 %, quedan 00:00:00"},
        {"more bytes than the total stays at 100",
         {1500, 1000, 0, 0, 0},
         Phase::Copying,
         1.0,
         "100 %",
         "quedan 00:00:00",
         "100 %, quedan 00:00:00",
         "Copiando: 100 %, quedan 00:00:00"},
        {"checks beside a known total still copy",
         {250, 1000, 3, 10, 9},
         Phase::Copying,
         0.25,
         "25 %",
         "quedan 00:00:09",
         "25 %, quedan 00:00:09",
         "Copiando: 25 %, quedan 00:00:09"},
        {"only comparing files",
         {0, 0, 3, 10, std::nullopt},
         Phase::Checking,
         std::nullopt,
         "",
         "",
         "Comprobando 3 de 10 archivos",
         "Comprobando 3 de 10 archivos"},
        {"comparing ignores an eta",
         {0, 0, 10, 10, 0},
         Phase::Checking,
         std::nullopt,
         "",
         "",
         "Comprobando 10 de 10 archivos",
         "Comprobando 10 de 10 archivos"},
        {"nothing known yet",
         {0, 0, 0, 0, std::nullopt},
         Phase::Starting,
         std::nullopt,
         "",
         "",
         "Copiando",
         "Copiando"},
        {"bytes without a total",
         {4096, 0, 0, 0, std::nullopt},
         Phase::Starting,
         std::nullopt,
         "",
         "",
         "Copiando",
         "Copiando"},
        {"a negative total is unknown",
         {10, -1, 0, 0, 5},
         Phase::Starting,
         std::nullopt,
         "",
         "",
         "Copiando",
         "Copiando"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunProgress progress = runProgress(statsOf(c.snapshot));
        EXPECT_EQ(progress.phase, c.phase);
        // ASSERT leaves the test when only one side has a value, so the dereferences below can't
        // reach an empty optional. The remaining rows are not run in that case.
        ASSERT_EQ(progress.fraction.has_value(), c.fraction.has_value());
        if (c.fraction) {
            EXPECT_DOUBLE_EQ(*progress.fraction, *c.fraction);
        }
        EXPECT_EQ(progress.percent.toStdString(), c.percent);
        EXPECT_EQ(progress.timeLeft.toStdString(), c.timeLeft);
        EXPECT_EQ(progress.text.toStdString(), c.text);
        // The rest text is passed in for every row but stands in none of the expected tooltips:
        // while there is a progress, it replaces that text completely.
        EXPECT_EQ(trayToolTip(QStringLiteral("Última copia: ayer"), progress).toStdString(),
                  c.toolTip);
    }
}

TEST(RunProgress, TheTrayKeepsItsRestTextBetweenRuns) {
    EXPECT_EQ(trayToolTip(QStringLiteral("Última copia: ayer"), std::nullopt),
              QStringLiteral("Última copia: ayer"));
}

} // namespace
