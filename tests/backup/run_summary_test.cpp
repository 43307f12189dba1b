/*
 * Checks the two texts that tell the user how a backup run went: the tray tool tip and the message
 * at the end of a run. Both are made from a RunOutcome and share one rule: a run is good only with
 * no errors and a delivered report. The tool tip also covers the case of no recorded run and can
 * add since when there has been no good copy.
 */
#include "backup/run_summary.h"

#include <gtest/gtest.h>

namespace {

// The run ends at 07:31:59 so that the tool tip shows whether seconds are cut or rounded: 07:31 is
// expected, not 07:32.
RunOutcome endedRun(int jobs, int errors, bool delivered) {
    RunOutcome run;
    run.started = QDateTime(QDate(2026, 12, 15), QTime(7, 30));
    run.ended = QDateTime(QDate(2026, 12, 15), QTime(7, 31, 59));
    run.jobs = jobs;
    run.errors = errors;
    run.reportDelivered = delivered;
    return run;
}

TEST(TrayToolTip, SaysWhenTheLastRunEndedAndHowItWent) {
    // The cases below keep pointers to these outcomes, so they need names and must live as long as
    // the table.
    const RunOutcome good = endedRun(2, 0, true), failed = endedRun(2, 3, true);
    const RunOutcome undelivered = endedRun(2, 0, false);
    const QDateTime since(QDate(2026, 12, 4), QTime(22, 5));
    const struct {
        const char* name;
        const RunOutcome* last;
        std::optional<QDateTime> since;
        QString text;
    } cases[] = {
        {"good", &good, std::nullopt, QStringLiteral("Última copia: 15/12/2026 07:31, correcta")},
        {"with errors", &failed, std::nullopt,
         QStringLiteral("Última copia: 15/12/2026 07:31, fallida")},
        {"report not delivered", &undelivered, std::nullopt,
         QStringLiteral("Última copia: 15/12/2026 07:31, fallida")},
        {"overdue", &failed, since,
         QStringLiteral("Última copia: 15/12/2026 07:31, fallida\n"
                        "Ninguna copia correcta desde el 04/12/2026 22:05")},
        {"nothing recorded", nullptr, std::nullopt,
         QStringLiteral("Quorvane: todavía no se ha hecho ninguna copia")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null outcome means that no run is recorded. The second line appears only when a date
        // is passed in, and the date comes from the caller, not from the outcome.
        EXPECT_EQ(lastBackupToolTip(c.last, c.since), c.text);
    }
}

// The counts choose the wording: exactly 1 takes the singular, and 0 takes the plural. A failed
// run names the errors first and puts the jobs in brackets. One job with 0 errors and no delivered
// report therefore reads "con 0 errores (1 trabajo)", followed by the sentence about the report,
// and counts as failed.
TEST(RunEndMessage, TellsHowTheRunWentWithTheErrorCount) {
    const struct {
        const char* name;
        RunOutcome run;
        QString title;
        QString text;
        bool failed;
    } cases[] = {
        {"good", endedRun(2, 0, true), QStringLiteral("Copia correcta"),
         QStringLiteral("Copia terminada: 2 trabajos, 0 errores."), false},
        {"one job", endedRun(1, 0, true), QStringLiteral("Copia correcta"),
         QStringLiteral("Copia terminada: 1 trabajo, 0 errores."), false},
        {"one error", endedRun(2, 1, true), QStringLiteral("Copia fallida"),
         QStringLiteral("Copia terminada con 1 error (2 trabajos)."), true},
        {"errors and no report", endedRun(3, 4, false), QStringLiteral("Copia fallida"),
         QStringLiteral("Copia terminada con 4 errores (3 trabajos). El informe no se ha podido "
                        "enviar."),
         true},
        {"no errors but no report", endedRun(1, 0, false), QStringLiteral("Copia fallida"),
         QStringLiteral("Copia terminada con 0 errores (1 trabajo). El informe no se ha podido "
                        "enviar."),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunEndMessage message = runEndMessage(c.run);
        EXPECT_EQ(message.title, c.title);
        EXPECT_EQ(message.text, c.text);
        // The flag is checked apart from the title, so the two cannot drift apart unnoticed.
        EXPECT_EQ(message.failed, c.failed);
    }
}

} // namespace
