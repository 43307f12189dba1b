/*
 * Tests how a VerificationResult is told: as an exit status, a one-line summary, detail lines and
 * an entry in the run history. Most tests start from the same sample result, change the fields
 * they are about and look for the exact Spanish text. The history test goes furthest, turning the
 * result into a RunOutcome, then into a line of text, and parsing it back.
 */
#include "verify/verification_result.h"

#include "backup/run_history.h"
#include "stats/number_format.h"

#include <gtest/gtest.h>

namespace {

// Two differences and one pending file. The first folder ends in a slash and the second does not,
// so the expected paths show that exactly one slash joins folder and file.
VerificationResult withDifferences() {
    VerificationResult result;
    result.folders = 2;
    result.filesChecked = 12;
    result.filesCompared = 5;
    result.bytesCompared = 3 * 1024 * 1024;
    result.differences = {{"/home/ana/", "sub/a.txt", DifferenceKind::Missing},
                          {"/srv", "b.bin", DifferenceKind::Content}};
    result.pending = {"/srv/nuevo.txt"};
    return result;
}

TEST(VerificationResult, ExitStatusSaysTheWorstThatHappened) {
    // The four results start out empty; each one then gets just the field that should decide its
    // status.
    VerificationResult clean, differing = withDifferences(), unverifiable, unreachable;
    unverifiable.problems << "La carpeta /x no existe en este equipo.";
    unreachable.daemonUnavailable = true;
    // Differences outrank an unreadable folder: the problem alone gives OtherFailure, but together
    // with differences the status stays JobErrors.
    VerificationResult both = differing;
    both.problems << "No se puede leer /y";
    const struct {
        const char* name;
        VerificationResult result;
        ExitStatus expected;
    } cases[] = {
        {"everything matches", clean, ExitStatus::Good},
        {"differences", differing, ExitStatus::JobErrors},
        {"differences and a folder that could not be read", both, ExitStatus::JobErrors},
        {"a folder that could not be read", unverifiable, ExitStatus::OtherFailure},
        {"the daemon", unreachable, ExitStatus::DaemonUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verificationExitStatus(c.result), c.expected);
        // Checked in both directions: the phrase appears when there are problems and is absent
        // when there are none. The unreachable daemon sets a flag and no problem, so its summary
        // must not have the phrase.
        EXPECT_EQ(verificationSummary(c.result).contains(QStringLiteral("No se pudo verificar")),
                  !c.result.problems.isEmpty());
    }
}

TEST(VerificationResult, FilesComparedBySizeAloneAreSaidAndTheOnesNoSampleHoldsNamed) {
    VerificationResult result = withDifferences();
    EXPECT_FALSE(verificationSummary(result).contains(QStringLiteral("solo por su tamaño")))
        << "every file of the same size was compared byte by byte";
    // The count and the named files are independent: seven were compared by size, but only those
    // in aboveBound get a line of their own.
    result.sizeOnly = 7;
    result.aboveBound = {"/srv/disco.img"};
    EXPECT_TRUE(verificationSummary(result).contains(
        QStringLiteral(" 7 archivos comparados solo por su tamaño.")));
    // contains on a QStringList matches a whole entry, so this fixes the full line, while on the
    // summary, a single QString, it looks for a part of the text.
    EXPECT_TRUE(verificationLines(result).contains(
        QStringLiteral("Solo por tamaño (mayor que la muestra): /srv/disco.img")));
}

TEST(VerificationResult, TheRoundOverTheBackupAndTheFilesComparedInPartAreSaid) {
    VerificationResult result = withDifferences();
    EXPECT_FALSE(verificationSummary(result).contains(QStringLiteral("Cobertura")))
        << "a verification that could not go on with the round says nothing of it";
    // No completed round is set, so the sentence describes one under way: 3,000,000 of 12,000,000
    // bytes is 25 %. As endsWith is used, it must close the summary, right after the count of
    // differences.
    Coverage coverage;
    coverage.roundStarted = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    coverage.roundBytes = 3'000'000;
    result.coverage = coverage;
    result.coverageTotal = 12'000'000;
    result.comparedParts = {"/srv/disco.img (4.00 MB de 9.00 MB, desde el byte 0)"};
    EXPECT_TRUE(verificationSummary(result).endsWith(
        QStringLiteral("2 diferencias. Cobertura: 3.00 MB de 12.00 MB (25 %) comparados byte a "
                       "byte en la vuelta empezada el 01/12/2026 08:00.")));
    EXPECT_TRUE(verificationLines(result).contains(QStringLiteral(
        "Comparado en parte: /srv/disco.img (4.00 MB de 9.00 MB, desde el byte 0)")));
}

TEST(VerificationResult, HistoryLineNamesEveryDifferenceAndReadsBack) {
    const QDateTime started(QDate(2026, 12, 14), QTime(9, 0));
    // The files checked become jobs and the differences become errors. The pending file is named
    // in the report but not counted, so errors is 2 and not 3.
    const RunOutcome outcome = verificationOutcome(withDifferences(), started, started.addSecs(75));
    // The report has several lines separated by CR LF, yet it must come back unchanged from a
    // single history line.
    const std::optional<RunOutcome> read = parseHistoryLine(historyLine(outcome));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trigger, RunTrigger::Verification);
    EXPECT_FALSE(read->isBackup());
    EXPECT_EQ(read->jobs, 12);
    EXPECT_EQ(read->errors, 2);
    EXPECT_EQ(read->bytes, 3 * 1024 * 1024);
    EXPECT_EQ(read->report, "Verificación terminada: 12 archivos comprobados, " +
                                formatBytes(3 * 1024 * 1024) +
                                " comparados, 2 diferencias.\r\n"
                                "Falta en la cuenta: /home/ana/sub/a.txt\r\n"
                                "Contenido distinto: /srv/b.bin\r\n"
                                "Pendiente (cambiado desde la última copia): /srv/nuevo.txt\r\n");
}

// Something put in a file's place since the listing is named with what it is.
TEST(VerificationResult, ADifferenceWithAReasonSaysItAfterThePath) {
    VerificationResult result;
    // Both entries are of the same kind and only the first has a reason. Matching whole lines also
    // proves that the second gets no empty parentheses.
    result.differences = {
        {"/srv", "cola", DifferenceKind::Content, "no es un archivo normal: tubería"},
        {"/srv", "b.bin", DifferenceKind::Content}};
    const QStringList lines = verificationLines(result);
    EXPECT_TRUE(lines.contains("Contenido distinto: /srv/cola (no es un archivo normal: tubería)"))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains("Contenido distinto: /srv/b.bin"))
        << lines.join(u'\n').toStdString();
}

} // namespace
