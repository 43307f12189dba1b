// The lines a run writes for a terminal, paced by a clock the test moves: the start, a first
// progress line once the daemon knows what the run holds, one about every ten seconds, and
// the outcome; without a terminal only the start and the outcome.
#include "app/program.h"
#include "app/terminal_progress.h"
#include "stats/stats.h"
#include "stats/stats_test_support.h"
#include "support/user_locale_scope.h"

#include <gtest/gtest.h>

namespace {

TStats copied(std::int64_t bytes) {
    TStats stats;
    stats.bytes = bytes;
    stats.totalBytes = 4000;
    return stats;
}

// A program that is never started: its signals are raised by the test.
class TerminalLinesOfARun : public ::testing::Test {
  protected:
    void SetUp() override {
        program.configuracion.carpetas = {QStringLiteral("/datos/a"), QStringLiteral("/datos/b")};
        program.configuracion.urlnotificaciones = QStringLiteral("https://avisos.example.org/");
    }

    void attach(bool terminal) {
        new TerminalProgress(
            &program, program,
            {terminal, [this](const QString& line) { lines << line; }, [this] { return nowMs; }});
    }

    // One tick of the run, `ms` after the previous one.
    void tickAfter(qint64 ms, const TStats& stats) {
        nowMs += ms;
        Q_EMIT program.runProgressed(stats);
    }

    void endRun() {
        RunOutcome outcome;
        outcome.jobs = 2;
        outcome.bytes = 4000;
        outcome.reportDelivered = true;
        Q_EMIT program.runEnded(outcome);
    }

    Program program{StartOptions{}};
    UserLocaleScope locale{QLocale::c()};
    qint64 nowMs = 1000000;
    QStringList lines;
};

TEST_F(TerminalLinesOfARun, AtATerminalAboutEveryTenSeconds) {
    attach(true);
    tickAfter(0, TStats{});     // nothing known yet: only the start
    tickAfter(500, copied(10)); // the first line as soon as the total is known
    tickAfter(9000, copied(1000));
    tickAfter(999, copied(1100));
    tickAfter(1, copied(1200)); // ten seconds after the first line
    tickAfter(500, copied(1300));
    endRun();
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Copia iniciada: 2 carpetas"),
                         QStringLiteral("Copiando: 0 %, 10 B de 4.00 KB, 0.00 B/s"),
                         QStringLiteral("Copiando: 30 %, 1.20 KB de 4.00 KB, 0.00 B/s"),
                         QStringLiteral("Copia terminada en 00:00:00: 2 trabajos, 4.00 KB "
                                        "copiados, errores: 0, informe enviado"),
                     }));
}

TEST_F(TerminalLinesOfARun, ARunThatStaysUnknownIsShownAfterTenSeconds) {
    attach(true);
    tickAfter(0, TStats{});
    tickAfter(9999, TStats{});
    tickAfter(1, TStats{});
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("Copiando: 0 B, 0.00 B/s"));
}

TEST_F(TerminalLinesOfARun, WithoutATerminalOnlyTheStartAndTheOutcome) {
    attach(false);
    tickAfter(0, copied(10));
    tickAfter(20000, copied(3000));
    endRun();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Copia iniciada: 2 carpetas"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Copia terminada en ")));
}

// A run with no notification address posts nothing: its end says so.
TEST_F(TerminalLinesOfARun, WithoutANotificationAddressTheEndSaysThereIsNoReport) {
    program.configuracion.urlnotificaciones.clear();
    attach(false);
    tickAfter(0, copied(10));
    endRun();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("Copia terminada en 00:00:00: 2 trabajos, 4.00 KB copiados, "
                                       "errores: 0, sin informe"));
}

TEST_F(TerminalLinesOfARun, EachRunStartsAfresh) {
    attach(false);
    tickAfter(0, copied(10));
    endRun();
    tickAfter(500, copied(10));
    endRun();
    EXPECT_EQ(lines.filter(QStringLiteral("Copia iniciada")).size(), 2);
    EXPECT_EQ(lines.size(), 4);
}

} // namespace
