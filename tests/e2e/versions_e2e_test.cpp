// Old versions on the account: runs of the window against the real daemon and a plain WebDAV
// account keep the copies they replace in the run's version folder, a restore as of a moment
// brings back each file as it was then, and the days kept remove exactly the old run folders.
#include "backup_program.h"
#include "window_on_account.h"

#include "app/daemon_session.h"
#include "backup/version_area.h"
#include "devtools/window_controls.h"
#include "platform/system_info.h"
#include "restore/restore_as_of.h"
#include "restore/restore_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <optional>

namespace {

class VersionsOnAccount : public WindowOnAccount {
  protected:
    void SetUp() override {
        WindowOnAccount::SetUp();
        tree = source.filePath(QStringLiteral("Docs ñ"));
    }
    void TearDown() override { closeAndKillDaemons(); }

    void startWith(int daysKept) {
        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         accountSettings(account, QString()) +
                             QStringLiteral("versiones=%1\n").arg(daysKept).toUtf8());
        folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({tree}));
        startWindow([this] { return QDateTime::currentDateTime().addDays(daysAhead); });
    }

    // Times on the account and in version folder names count whole seconds: a run starts in a
    // later second than the one before it ended.
    static void nextSecond() {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
    }

    RunOutcome backUp() {
        nextSecond();
        BBackup()->click();
        const std::optional<RunOutcome> outcome = tickToEnd();
        EXPECT_TRUE(outcome && outcome->errors == 0)
            << (outcome ? outcome->report.toStdString() : "the run did not end");
        return outcome.value_or(RunOutcome{});
    }

    bool write(const QString& name, const QByteArray& content) {
        return writeTreeFile(tree + u'/' + name, content);
    }

    // Restores the backed-up folder as of `moment` into a new folder; its files' bytes.
    std::map<std::string, std::string> restoredAsOf(const QDateTime& moment) {
        QTemporaryDir target;
        const RestoreItem item{accountPathOf(computerName(), tree), true};
        const DatedRestoreResult result = restoreAsOf(
            program->rclone, item, target.path(), moment, [](const QString&) {},
            [] { QThread::msleep(50); });
        EXPECT_TRUE(result.copies.success) << result.copies.error.toStdString();
        std::map<std::string, std::string> files;
        const QString restored = target.filePath(QStringLiteral("Docs ñ"));
        for (const auto& [name, digest] : treeDigest(restored))
            files[name] = fileBytes(restored + u'/' + QString::fromStdString(name)).toStdString();
        return files;
    }

    QStringList versionFolders() const {
        return DaemonSession(program->rclone).folderNames(versionAreaPath(computerName()));
    }

    QString tree;
    int daysAhead = 0;
};

TEST_F(VersionsOnAccount, ARestoreAsOfAMomentBringsBackWhatEachFileHeldThen) {
    ASSERT_TRUE(write(QStringLiteral("crece.txt"), "uno"));
    ASSERT_TRUE(write(QStringLiteral("sub/igual.txt"), "AAAA"));
    startWith(30);
    const RunOutcome first = backUp();
    EXPECT_EQ(first.keptVersions, 0) << "nothing on the account was replaced";

    ASSERT_TRUE(write(QStringLiteral("crece.txt"), "dos dos"));
    ASSERT_TRUE(write(QStringLiteral("sub/igual.txt"), "BBBB")); // the same size
    const RunOutcome second = backUp();
    EXPECT_EQ(second.keptVersions, 2) << second.report.toStdString();
    EXPECT_EQ(second.bytes, 7 + 4) << "the copies moved aside on the account were not sent";
    EXPECT_TRUE(reportLines(second.report)
                    .contains(QStringLiteral("Versiones guardadas: 2 archivos reemplazados "
                                             "(en .versiones/%1).")
                                  .arg(versionFolderName(second.started))))
        << second.report.toStdString();

    ASSERT_TRUE(write(QStringLiteral("crece.txt"), "tres"));
    ASSERT_TRUE(write(QStringLiteral("sub/igual.txt"), "CCCC"));
    ASSERT_TRUE(write(QStringLiteral("nuevo.txt"), "recién llegado"));
    const RunOutcome third = backUp();
    EXPECT_EQ(third.keptVersions, 2) << third.report.toStdString();

    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(restoredAsOf(first.ended), (Files{{"crece.txt", "uno"}, {"sub/igual.txt", "AAAA"}}));
    EXPECT_EQ(restoredAsOf(second.ended),
              (Files{{"crece.txt", "dos dos"}, {"sub/igual.txt", "BBBB"}}));
    EXPECT_EQ(
        restoredAsOf(third.ended),
        (Files{{"crece.txt", "tres"}, {"nuevo.txt", "recién llegado"}, {"sub/igual.txt", "CCCC"}}));
    EXPECT_EQ(controlNamed<QTreeWidget>(*form, "LVHistorial")->topLevelItem(0)->text(5), "2")
        << "the history's kept count";
}

TEST_F(VersionsOnAccount, OldRunFoldersGoAndAForeignFolderInTheAreaStays) {
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "uno"));
    startWith(30);
    backUp();
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "dos dos"));
    const RunOutcome second = backUp();
    // A run folder of six weeks ago, and folders of the user's own in the area.
    const QString old = versionFolderName(QDateTime::currentDateTime().addDays(-42));
    const QString area = versionAreaPath(computerName());
    for (const QString& folder :
         {QStringLiteral("mis cosas"), QStringLiteral("2026-12-01 fotos"), old})
        program->rclone.rc(
            QStringLiteral("operations/mkdir"),
            QStringLiteral("{\"fs\":\"Quorvane:\",\"remote\":\"%1/%2\"}").arg(area, folder));
    ASSERT_EQ(versionFolders().size(), 4) << versionFolders().join(u',').toStdString();

    ASSERT_TRUE(write(QStringLiteral("a.txt"), "tres tres tres"));
    const RunOutcome third = backUp();
    EXPECT_TRUE(reportLines(third.report)
                    .contains(QStringLiteral("Carpetas de versiones eliminadas (de más de 30 "
                                             "días): 1.")))
        << third.report.toStdString();
    QStringList left = versionFolders();
    left.sort();
    QStringList expected{versionFolderName(second.started), versionFolderName(third.started),
                         "2026-12-01 fotos", "mis cosas"};
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A computer whose clock runs a year ahead purges nothing on its word, and the marks it left
// are not trusted once the clock is right again: the next run still sends what changed.
TEST_F(VersionsOnAccount, AClockAheadPurgesNothingAndItsMarksAreNotTrusted) {
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "uno"));
    startWith(30);
    backUp();
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "dos"));
    const RunOutcome second = backUp();

    daysAhead = 400;
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "tre"));
    const RunOutcome ahead = backUp();
    EXPECT_TRUE(ahead.report.contains(QStringLiteral("difieren en más de un día: no se borran "
                                                     "versiones antiguas.")))
        << ahead.report.toStdString();
    EXPECT_TRUE(versionFolders().contains(versionFolderName(second.started)))
        << versionFolders().join(u',').toStdString();

    daysAhead = 0;
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "cua")); // the same size, before the mark ahead
    const RunOutcome back = backUp();
    EXPECT_TRUE(back.report.contains(QStringLiteral("tiene una fecha posterior a esta")))
        << back.report.toStdString();
    EXPECT_EQ(fileBytes(backedUpFolder(account, tree) + QStringLiteral("/a.txt")), "cua");
}

TEST_F(VersionsOnAccount, NoDaysKeptKeepsNoVersions) {
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "uno"));
    startWith(0);
    backUp();
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "dos dos"));
    const RunOutcome second = backUp();
    EXPECT_EQ(second.keptVersions, -1);
    EXPECT_FALSE(second.report.contains(QStringLiteral("Versiones guardadas")))
        << second.report.toStdString();
    EXPECT_TRUE(versionFolders().isEmpty()) << versionFolders().join(u',').toStdString();
    EXPECT_EQ(fileBytes(backedUpFolder(account, tree) + QStringLiteral("/a.txt")), "dos dos");
}

} // namespace
