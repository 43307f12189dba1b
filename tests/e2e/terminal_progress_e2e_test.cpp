// "/Backup" run by a person at a terminal, and by cron: the real program, its real daemon, a
// WebDAV account and a notification endpoint on loopback. At a terminal the run writes its
// start, its progress and its outcome; without one only the start and the outcome.
#include "backup_program.h"

#include "stats/number_format.h"
#include "support/http_test_server.h"
#include "support/pseudo_terminal.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr int runLimitMs = 120000;
// Large enough, and sent slowly enough, that the run is seen while its bytes are on their way.
constexpr qsizetype fileSize = 6 * 1000 * 1000;
const QString bandwidthLimit = QStringLiteral("RCLONE_BWLIMIT=1M");

// The run's own lines among whatever else the program writes (toolkit warnings).
QStringList runLines(const QStringList& lines) {
    static const QRegularExpression ours(QStringLiteral("^(Copia|Comprobando)"));
    return lines.filter(ours);
}

bool matches(const QString& pattern, const QString& line) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(line).hasMatch();
}

const QString outcomePattern = QStringLiteral(
    "Copia terminada en \\d\\d:\\d\\d:\\d\\d: 1 trabajo, %1 copiados, errores: 0, informe "
    "enviado");
const QString copyingPattern =
    QStringLiteral("Copiando: \\d{1,3} %, \\S+ [KM]?B de %1, \\S+ [KM]?B/s(, quedan "
                   "\\d\\d:\\d\\d:\\d\\d)?");
const QString otherProgressPatterns =
    QStringLiteral("Comprobando \\d+ de \\d+ archivos|Copiando: \\S+ [KM]?B, \\S+ [KM]?B/s");

class RunLines : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(program.installed()) << "the built program is missing: " QUORVANE_BUILD_DIR;
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
        folder = source.filePath(QStringLiteral("Fotos"));
        ASSERT_TRUE(writeTreeFile(folder + QStringLiteral("/playa.tar"), randomBytes(fileSize)));
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({folder}));
    }

    // The environment of a start from a terminal without a display, the daemon held to a
    // bandwidth limit through rclone's own environment variable.
    static QStringList terminalEnvironment() {
        QStringList entries = environmentWithoutDisplay().toStringList();
        entries << bandwidthLimit;
        return entries;
    }

    WebDavServer account{accountUser, accountPassword};
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    QTemporaryDir source;
    QString folder;
    BackupProgram program;
};

TEST_F(RunLines, AtATerminalTheRunShowsItsProgressAndItsOutcome) {
    const TerminalRun run =
        runAtTerminal(program.folder.file(QStringLiteral("quorvane")), {QStringLiteral("/Backup")},
                      terminalEnvironment(), runLimitMs);
    ASSERT_TRUE(run.ended) << "the program did not end by itself; it wrote:\n"
                           << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    const QStringList lines = runLines(run.lines());
    ASSERT_GE(lines.size(), 3) << run.output.toStdString();
    EXPECT_EQ(lines.front(), QStringLiteral("Copia iniciada: 1 carpeta"));
    EXPECT_TRUE(matches(outcomePattern.arg(QRegularExpression::escape(formatBytes(fileSize))),
                        lines.back()))
        << lines.back().toStdString();
    const QString copying = copyingPattern.arg(QRegularExpression::escape(formatBytes(fileSize)));
    int copyingLines = 0;
    for (const QString& line : lines.mid(1, lines.size() - 2)) {
        SCOPED_TRACE(line.toStdString());
        copyingLines += matches(copying, line);
        EXPECT_TRUE(matches(copying, line) || matches(otherProgressPatterns, line));
    }
    EXPECT_GE(copyingLines, 1) << "no line showed the run's percentage:\n"
                               << run.output.toStdString();
    EXPECT_EQ(treeDigest(backedUpFolder(account, folder)), treeDigest(folder));
}

TEST_F(RunLines, WithoutATerminalOnlyTheStartAndTheOutcome) {
    program.start();
    ASSERT_TRUE(program.waitForEnd(runLimitMs))
        << "the program did not end by itself; its messages:\n"
        << program.messages().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();

    const QStringList lines = runLines(program.messages().split(u'\n', Qt::SkipEmptyParts));
    ASSERT_EQ(lines.size(), 2) << program.messages().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Copia iniciada: 1 carpeta"));
    EXPECT_TRUE(
        matches(outcomePattern.arg(QRegularExpression::escape(formatBytes(fileSize))), lines[1]))
        << lines[1].toStdString();
}

} // namespace
