// "/Backup" when the account's server cannot be reached: the run says so once, in plain words
// that name the account, and the daemon's own words stay in its log.
#include "backup_program.h"

#include "backup/exit_status.h"
#include "backup/run_history.h"

#include <gtest/gtest.h>

namespace {

// Backs up three folders in an unattended run to a server that does not answer, then looks at
// three places: the stored run history, the messages of the program and the daemon's log. The
// three failures must come out as one readable line, with the technical text found in the log
// alone.
constexpr int runLimitMs = 180000;

TEST(UnreachableAccount, IsSaidOnceInPlainWordsAndTheDaemonsWordsStayInItsLog) {
    WebDavServer account{accountUser, accountPassword}; // never started: nobody listens there
    QTemporaryDir source;
    QStringList folders;
    for (const QString& name :
         {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}) {
        folders << source.filePath(name);
        ASSERT_TRUE(writeTreeFile(folders.last() + QStringLiteral("/a.txt"), randomBytes(100)));
    }
    BackupProgram program;
    ASSERT_TRUE(program.installed());
    program.folder.writeFile(QStringLiteral("Quorvane.conf"), accountSettings(account, QString()));
    program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(folders));
    // The settings are complete, so the jobs are launched and fail. That is a different status
    // from having nothing to do.
    ASSERT_EQ(program.runToEnd({QStringLiteral("/Backup")}, runLimitMs),
              static_cast<int>(ExitStatus::JobErrors))
        << program.messages().toStdString();

    RunHistory history;
    ASSERT_TRUE(
        readRunHistory(program.folder.file(QStringLiteral("Historial.jsonl")), history, nullptr));
    ASSERT_EQ(history.runs.size(), 1u);
    const RunOutcome& run = history.runs.front();
    const QString plain = QStringLiteral("No se pudo conectar con la cuenta %1: el servidor "
                                         "rechaza la conexión")
                              .arg(account.url());
    const QStringList lines = reportLines(run.report);
    const qsizetype listed = lines.indexOf(QStringLiteral("Errores:"));
    // A missing heading gives -1, and the lines after it would then be the whole report.
    ASSERT_GE(listed, 0) << run.report.toStdString();
    // Takes everything after the heading, so a second error line, even a repeated one, fails the
    // comparison.
    EXPECT_EQ(lines.mid(listed + 1), QStringList{plain}) << run.report.toStdString();
    EXPECT_EQ(run.errors, 3) << "no folder was copied";
    for (const QString& said : {run.report, program.messages()}) {
        EXPECT_FALSE(said.contains(QStringLiteral("dial tcp"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("HTTP/1.0"))) << said.toStdString();
    }
    // The detail is kept for diagnosis, and it shows that the failure really was the connection.
    EXPECT_TRUE(program.folder.read(QStringLiteral("rclone.log")).contains("dial tcp"));
}

} // namespace
