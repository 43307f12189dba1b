/*
 * Pins the exact Spanish wording of three terminal lines: start, progress and outcome. Start is
 * checked with direct calls; the other two run through tables whose rows become a TStats or a
 * RunOutcome, get formatted and are compared as UTF-8 text. Both tables fix the C locale first,
 * because the decimal point in texts such as 66.06 MB follows the user's locale.
 */
#include "backup/run_outcome.h"
#include "backup/terminal_lines.h"
#include "stats/stats.h"
#include "stats/stats_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalLines, StartNamesTheFolders) {
    // One folder takes the singular; the 3 below takes the plural.
    EXPECT_EQ(terminalStartLine(1), QStringLiteral("Copia iniciada: 1 carpeta"));
    EXPECT_EQ(terminalStartLine(3), QStringLiteral("Copia iniciada: 3 carpetas"));
}

TEST(TerminalLines, ProgressShowsPercentageBytesSpeedAndTimeLeft) {
    const UserLocaleScope locale{QLocale::c()};
    const struct {
        const char* name;
        std::int64_t bytes;
        std::int64_t totalBytes;
        std::int32_t checks;
        std::int32_t totalChecks;
        std::optional<double> eta;
        const char* line;
    } cases[] = {
        {"copying", 66060291, 157286406, 0, 0, 20,
         "Copiando: 42 %, 66.06 MB de 157.30 MB, 6.29 MB/s, quedan 00:00:20"},
        {"no estimate yet", 66060291, 157286406, 0, 0, std::nullopt,
         "Copiando: 42 %, 66.06 MB de 157.30 MB, 6.29 MB/s"},
        {"comparing", 0, 0, 120, 4000, std::nullopt, "Comprobando 120 de 4000 archivos"},
        {"no total yet", 2048, 0, 0, 0, std::nullopt, "Copiando: 2.05 KB, 6.29 MB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStats stats;
        // 66060291 of 157286406 bytes is 42 %, and units are decimal, so 2048 bytes read 2.05 KB.
        // With both totals at 0 the line drops the percentage; with a total of checks and no bytes
        // it counts compared files instead.
        stats.bytes = c.bytes;
        stats.totalBytes = c.totalBytes;
        stats.checks = c.checks;
        stats.totalChecks = c.totalChecks;
        // The time left is copied from eta, not worked out: the remaining bytes at this speed
        // would take about 14.5 s, yet the line says 20.
        stats.eta = c.eta;
        stats.speed = 6286894.68;
        EXPECT_EQ(terminalProgressLine(stats).toStdString(), c.line);
    }
}

TEST(TerminalLines, OutcomeSaysHowTheRunEnded) {
    const UserLocaleScope locale{QLocale::c()};
    const QDateTime started(QDate(2026, 12, 15), QTime(22, 30, 0));
    const struct {
        const char* name;
        int jobs;
        int errors;
        bool addressed;
        bool delivered;
        qint64 seconds;
        const char* line;
    } cases[] = {
        {"one job", 1, 0, true, true, 37,
         "Copia terminada en 00:00:37: 1 trabajo, 157.30 MB copiados, errores: 0, informe "
         "enviado"},
        {"good", 2, 0, true, true, 37,
         "Copia terminada en 00:00:37: 2 trabajos, 157.30 MB copiados, errores: 0, informe "
         "enviado"},
        {"job errors", 2, 3, true, true, 3725,
         "Copia terminada con errores en 01:02:05: 2 trabajos, 157.30 MB copiados, errores: 3, "
         "informe enviado"},
        {"report not delivered", 2, 0, true, false, 37,
         "Copia terminada en 00:00:37: 2 trabajos, 157.30 MB copiados, errores: 0, informe no "
         "enviado"},
        // The run counts as delivered then (nothing to deliver), but nothing was sent.
        {"no notification address", 2, 0, false, true, 37,
         "Copia terminada en 00:00:37: 2 trabajos, 157.30 MB copiados, errores: 0, sin informe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOutcome outcome;
        outcome.started = started;
        // The duration comes from the two times: 3725 s later reads 01:02:05.
        outcome.ended = started.addSecs(c.seconds);
        outcome.jobs = c.jobs;
        outcome.bytes = 157286406;
        outcome.errors = c.errors;
        outcome.reportDelivered = c.delivered;
        // Whether an address exists is passed apart from the outcome, since reportDelivered is
        // true both for a sent report and for none to send.
        EXPECT_EQ(terminalOutcomeLine(outcome, c.addressed).toStdString(), c.line);
    }
}

} // namespace
