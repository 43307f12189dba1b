// A backup run on the window against the real daemon and a plain WebDAV account: "Estado"
// names what cannot be copied, and a folder's split copy (its second call started only when
// the first has ended) ends truthfully when the daemon goes away in between.
#include "backup_program.h"
#include "window_on_account.h"

#include "backup/launch_request.h"
#include "backup/run_report.h"
#include "devtools/window_controls.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/stat.h>

namespace {

// Runs backups through the window, one folder list per test. The settings and the list go to disk
// first, then the window starts, the test clicks BBackup and tickToEnd drives the run to its
// outcome. TearDown closes the window and kills the daemons even when an ASSERT ended the test
// early.
class SplitCopyWindow : public WindowOnAccount {
  protected:
    void TearDown() override { closeAndKillDaemons(); }

    // extraSettings is appended as it stands after the account's settings, so it must consist of
    // whole lines, each with its own newline, such as "bandwidth=100k\n".
    void startWith(const QStringList& folders, const QString& extraSettings = {}) {
        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         accountSettings(account, QString()) + extraSettings.toUtf8());
        folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(folders));
        startWindow();
    }
};

TEST_F(SplitCopyWindow, EstadoNamesWhatCannotBeCopied) {
    const QString tree = source.filePath(QStringLiteral("con tubería"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/a.txt"), "a"));
    // A named pipe is neither file, folder nor link. encodeName gives the C call the accented path
    // in the file system's encoding.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/cola")).constData(), 0600), 0);
    startWith({tree});
    // isHidden tells whether the control itself was hidden, whereas isVisible would also depend on
    // its parent window being shown.
    EXPECT_TRUE(controlNamed<QPlainTextEdit>(*form, "MemoNoCopiados")->isHidden())
        << "nothing to name yet";
    BBackup()->click();
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    // An entry that cannot be copied is named but does not count as an error.
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    const QString line = QStringLiteral("No copiado: %1/cola (tubería): solo se copian archivos, "
                                        "carpetas y enlaces")
                             .arg(tree);
    EXPECT_FALSE(controlNamed<QPlainTextEdit>(*form, "MemoNoCopiados")->isHidden());
    EXPECT_FALSE(controlNamed<QLabel>(*form, "LabelNoCopiados")->isHidden());
    // The whole text is compared, so a.txt must not be named beside the pipe.
    EXPECT_EQ(controlNamed<QPlainTextEdit>(*form, "MemoNoCopiados")->toPlainText(), line);
    EXPECT_TRUE(reportLines(outcome->report).contains(line)) << outcome->report.toStdString();
}

TEST_F(SplitCopyWindow, DaemonGoneBeforeTheSecondCallEndsTheRunWithoutIt) {
    const QString tree = source.filePath(QStringLiteral("lento"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/a.txt"), "a"));
    // At 100 KiB/s, 3000000 bytes take about 29 s (3000000 / 102400), while the one-byte a.txt of
    // the first run is hardly slowed.
    startWith({tree}, QStringLiteral("bandwidth=100k\n"));
    BBackup()->click();
    const std::optional<RunOutcome> first = tickToEnd();
    ASSERT_TRUE(first && first->good()) << (first ? first->report.toStdString() : "no end");

    // The first call of the next run takes half a minute: the daemon is killed meanwhile.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/grande.bin"), randomBytes(3000000)));
    BBackup()->click();
    // A single tick by hand leaves the run under way, where tickToEnd would wait for its end.
    form->Timer1Timer();
    ASSERT_EQ(LVTrabajos()->count(), 2) << "the first run's entry and this run's first call";
    EXPECT_EQ(program->backupSession.reportLines().last(),
              QStringLiteral("1.- Haciendo sync/copy de %1 (el resto, por tamaño)").arg(tree))
        << "the second call waits, with no result yet: "
        << program->backupSession.reportLines().join(u'\n').toStdString();
    const std::vector<int> daemon = daemonsOf(folder);
    // Exactly one daemon makes front() valid and the kill below unambiguous.
    ASSERT_EQ(daemon.size(), 1u);
    ::kill(daemon.front(), SIGKILL);
    const std::optional<RunOutcome> second = tickToEnd();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->good());
    const QStringList lines = reportLines(second->report);
    const int rest = static_cast<int>(lines.indexOf(
        QStringLiteral("1.- Haciendo sync/copy de %1 (el resto, por tamaño)").arg(tree)));
    // indexOf gives -1 for a missing line, and rest + 1 would then read the report's first line.
    ASSERT_GE(rest, 0) << second->report.toStdString();
    EXPECT_EQ(lines.value(rest + 1), refusedJobLine(interruptedCopyError))
        << second->report.toStdString();
    EXPECT_FALSE(second->report.contains(QStringLiteral("%jobid:")));
}

} // namespace
