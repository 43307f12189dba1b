/*
 * Checks how the text of a run report is put together. Text is split into lines and joined again
 * with CRLF, and the placeholder line of a job is swapped for the lines of its result. The
 * statistics become three formatted lines, which are then gathered in a block with the list of
 * errors, if there is one. The results are plain strings and string lists compared in full, so a
 * changed space or label shows up here.
 */
#include "backup/run_report.h"
#include "platform/system_info.h"
#include "stats/job_status.h"
#include "stats/stats.h"

#include <gtest/gtest.h>

namespace {

// CR followed by LF counts as one break, but LF followed by CR as two, which leaves an empty line
// between them. A break at the very end closes the last line and does not open another.
TEST(SplitReportLines, BreaksAtEveryKindOfLineEnd) {
    const struct {
        const char* name;
        QString text;
        QStringList lines;
    } cases[] = {
        {"crlf, cr and lf", QStringLiteral("a\r\nb\rc\nd\r\n"), {"a", "b", "c", "d"}},
        {"final break adds no line", QStringLiteral("a\r\n"), {"a"}},
        {"no final break", QStringLiteral("a\r\nb"), {"a", "b"}},
        {"empty line kept", QStringLiteral("a\n\nb\n"), {"a", "", "b"}},
        {"lf cr is two breaks", QStringLiteral("a\n\rb"), {"a", "", "b"}},
        {"empty text", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitReportLines(c.text), c.lines);
    }
}

// The last line gets its CRLF too, so splitting the text again gives back the same list: a, an
// empty line, b. An empty list gives empty text, not a lone line end.
TEST(ReportText, EveryLineEndsInCrLf) {
    EXPECT_EQ(reportText({"a", "", "b"}), QStringLiteral("a\r\n\r\nb\r\n"));
    EXPECT_EQ(reportText({}), QString());
}

// The times are kept as strings, so the report shows them with their fraction and offset exactly
// as given here.
TJobStatus finishedJob(const QString& error) {
    TJobStatus status;
    status.finished = true;
    status.startTime = QStringLiteral("2026-12-15T03:39:07.6+02:00");
    status.endTime = QStringLiteral("2026-12-15T03:39:07.9+02:00");
    status.duration = QStringLiteral("00:00:00");
    status.error = error;
    return status;
}

TEST(ReplaceJobPlaceholder, TurnsThePlaceholderIntoTwoResultLines) {
    const QStringList report{"Numero de trabajos: 2", "1.- Haciendo sync/copy de /a", "%jobid:7%",
                             "2.- Haciendo sync/copy de /b", "%jobid:17%"};
    // The result text holds a line break, so one placeholder line becomes two lines and the list
    // grows from five to six. With an empty error, the two spaces after "Error:" are the one
    // behind that label and the one before "Salida:".
    const QStringList replaced =
        replaceJobPlaceholder(report, QStringLiteral("7"), jobResultText(finishedJob({})));
    EXPECT_EQ(replaced,
              (QStringList{"Numero de trabajos: 2", "1.- Haciendo sync/copy de /a",
                           "Inicio: 2026-12-15T03:39:07.6+02:00 Fin: 2026-12-15T03:39:07.9+02:00",
                           "Duracion: 00:00:00 Error:  Salida: ", "2.- Haciendo sync/copy de /b",
                           "%jobid:17%"}))
        << "the id 7 must not touch the placeholder of job 17";
    // Once the placeholder is gone, a second result for job 7 finds nothing to replace and the
    // first one stays.
    EXPECT_EQ(replaceJobPlaceholder(replaced, QStringLiteral("7"), QStringLiteral("again")),
              replaced);
}

TEST(ReplaceJobPlaceholder, AnErrorWithLineBreaksBecomesSeveralLines) {
    const QStringList replaced =
        replaceJobPlaceholder({"%jobid:3%"}, QStringLiteral("3"),
                              jobResultText(finishedJob(QStringLiteral("first\nsecond\r\nthird"))));
    // One start and end line, then the error cut at both of its breaks. The first piece stays
    // behind the "Error:" label and the output label follows the last piece.
    ASSERT_EQ(replaced.size(), 4);
    EXPECT_EQ(replaced[1], QStringLiteral("Duracion: 00:00:00 Error: first"));
    EXPECT_EQ(replaced[2], QStringLiteral("second"));
    EXPECT_EQ(replaced[3], QStringLiteral("third Salida: "));
}

TEST(StatusLines, ShowTheStatisticsRecord) {
    // The decimal separator depends on the user's locale, so it is set before any line is
    // formatted. Without it the expected "1.50" could come out as "1,50".
    setUserLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    TStats stats;
    stats.bytes = 1500;
    stats.speed = 2500000;
    stats.elapsedTime = 3725.9;
    stats.transfers = 4;
    stats.checks = 5;
    stats.deletes = 6;
    stats.errors = 2;
    stats.retryError = true;
    // Sizes go up in steps of 1000: 1500 bytes are 1.50 KB. The elapsed 3725.9 seconds are 3600 +
    // 120 + 5, with the fraction dropped, hence 01:02:05.
    EXPECT_EQ(
        totalsLine(stats, 0),
        QStringLiteral("Bytes: 1.50 KB Velocidad: 2.50 MB/s Transcurrido: 01:02:05 Trabajos: 0"));
    EXPECT_EQ(countsLine(stats), QStringLiteral("Transferidos: 4 Chequeados: 5 Borrados: 6"));
    EXPECT_EQ(errorsLine(stats), QStringLiteral("Errores: 2 Recuperados: Si Fatales: No"));
}

// The heading for errors appears only with a list that has entries. An empty string in that list
// still counts as one and keeps its line.
TEST(StatisticsBlock, ListsErrorsOnlyWhenThereAreSome) {
    EXPECT_EQ(statisticsBlock("t", "c", "e", {}),
              (QStringList{"Estadisticas de transferencia:", "t", "c", "e"}));
    EXPECT_EQ(statisticsBlock("t", "c", "e", {"directory not found", ""}),
              (QStringList{"Estadisticas de transferencia:", "t", "c", "e",
                           "Errores:", "directory not found", ""}));
}

} // namespace
