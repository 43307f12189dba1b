// Versions against the real daemon and a plain WebDAV account, without a window: every copy a
// run replaces is kept, whatever its age, and a restore as of each run's end gives back exactly
// the files the folder held then, compared with a snapshot taken between the runs.
#include "session_on_account.h"

#include "restore/restore_as_of.h"
#include "verify/mend_list.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using Snapshot = std::map<std::string, std::string>;

class VersionsOnAccount : public ::testing::TestWithParam<WebDavServer::Kind>,
                          protected SessionOnAccount {
  protected:
    VersionsOnAccount() : SessionOnAccount(GetParam()) {}

    void SetUp() override {
        startAccountAndDaemon();
        folder = source.filePath(QStringLiteral("Documentos"));
    }

    BackupPlan plan() const {
        BackupPlan plan = planFor({folder});
        plan.keepVersionsDays = 30;
        plan.exclude = QStringLiteral("*.{tmp,iso}"); // the daemon takes no rule beside a list
        return plan;
    }

    // A run in a later second than the last one (version folders are named to the second).
    RunOutcome backUp(bool expectGood = true) {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
        const std::optional<RunOutcome> outcome = runToEnd(plan());
        EXPECT_TRUE(outcome) << "the run did not end";
        if (expectGood) {
            EXPECT_TRUE(outcome && outcome->errors == 0)
                << (outcome ? outcome->report.toStdString() : "");
        }
        return outcome.value_or(RunOutcome{});
    }

    bool write(const QString& name, const QByteArray& content) {
        return writeTreeFile(folder + u'/' + name, content);
    }

    Snapshot restoredAsOf(const QDateTime& moment) {
        QTemporaryDir target;
        const RestoreItem item{accountPathOf(computerName(), folder), true};
        const DatedRestoreResult result = restoreAsOf(
            rclone, item, target.path(), moment, [](const QString&) {},
            [] { QThread::msleep(50); });
        EXPECT_TRUE(result.copies.success) << result.copies.error.toStdString();
        return treeDigest(target.filePath(QStringLiteral("Documentos")));
    }

    QString folder;
};

TEST_P(VersionsOnAccount, EveryMomentComesBackAsItsSnapshotAndNoReplacedCopyIsLost) {
    ASSERT_TRUE(write(QStringLiteral("crece.txt"), "uno"));
    ASSERT_TRUE(write(QStringLiteral("igual.txt"), "AAAA"));
    ASSERT_TRUE(write(QStringLiteral("viejo.txt"), "v1"));
    ASSERT_TRUE(write(QStringLiteral("borrado.txt"), "adiós"));
    ASSERT_TRUE(write(QStringLiteral("sub/nombre.txt"), "me llamo"));
    const RunOutcome first = backUp();
    const Snapshot atFirst = treeDigest(folder);

    ASSERT_TRUE(write(QStringLiteral("crece.txt"), "dos dos"));
    ASSERT_TRUE(write(QStringLiteral("igual.txt"), "BBBB")); // the same size
    const RunOutcome second = backUp();
    EXPECT_EQ(second.keptVersions, 2) << second.report.toStdString();
    const Snapshot atSecond = treeDigest(folder);

    // Its copy on the account is the first run's, older than the last run: an age filter would
    // hide it, and it would be written over in place.
    ASSERT_TRUE(write(QStringLiteral("viejo.txt"), "v2"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/borrado.txt")));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/sub/nombre.txt"),
                              folder + QStringLiteral("/sub/renombrado.txt")));
    ASSERT_TRUE(write(QStringLiteral("nuevo.txt"), "recién llegado"));
    const RunOutcome third = backUp();
    EXPECT_EQ(third.keptVersions, 1) << third.report.toStdString();
    const Snapshot atThird = treeDigest(folder);
    EXPECT_EQ(third.restorableSince, manifestTime(manifestName(first.started)))
        << "the first run's record is the oldest";
    EXPECT_GT(third.versionBytes, 0);

    const struct {
        const char* name;
        QDateTime moment;
        const Snapshot& expected;
    } moments[] = {
        {"after the first run", first.ended, atFirst},
        {"after the second run", second.ended, atSecond},
        {"after the third run", third.ended, atThird},
        {"now: deleted and renamed files stay so", QDateTime::currentDateTime(), atThird},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(restoredAsOf(m.moment), m.expected);
    }
}

// A file a verification found different goes with the changed files in one call: the copy it
// replaces is kept once, and the file leaves the list once sent. With nothing changed, the next
// run makes one call, by size.
TEST_P(VersionsOnAccount, AFileToSendAgainGoesInTheChangedFilesCallOnce) {
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "AAAA"));
    backUp();
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "BBBB"));
    ASSERT_TRUE(ageFile(folder + QStringLiteral("/a.txt"))) << "changed before the mark";
    QString problem;
    ASSERT_TRUE(writeMendList(plan().mendListFile,
                              {{folder, QStringLiteral("a.txt"), DifferenceKind::Content}},
                              &problem))
        << problem.toStdString();
    const RunOutcome mended = backUp();
    EXPECT_EQ(mended.keptVersions, 1) << mended.report.toStdString();
    EXPECT_EQ(fileBytes(backedUpFolder(account, folder) + QStringLiteral("/a.txt")), "BBBB");
    std::vector<FileDifference> left;
    ASSERT_TRUE(readMendList(plan().mendListFile, left, &problem));
    EXPECT_TRUE(left.empty());

    const RunOutcome quiet = backUp();
    EXPECT_EQ(
        reportLines(quiet.report).filter(QStringLiteral("Haciendo sync/copy")),
        QStringList{
            QStringLiteral("1.- Haciendo sync/copy de %1 (el resto, por tamaño)").arg(folder)});
    EXPECT_EQ(quiet.keptVersions, 0) << "nothing replaced";
}

// A run the account refuses changes nothing a restore gives back: every moment before it, and
// the latest, come back as the last good run left them; the next good run is a moment of its own.
TEST_P(VersionsOnAccount, AFailedRunLeavesEveryMomentAsItWas) {
    ASSERT_TRUE(write(QStringLiteral("a.txt"), "uno"));
    ASSERT_TRUE(write(QStringLiteral("sub/b.txt"), "BBBB"));
    const RunOutcome first = backUp();
    const Snapshot atFirst = treeDigest(folder);

    ASSERT_TRUE(write(QStringLiteral("a.txt"), "dos"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/sub/b.txt")));
    account.stop();
    ASSERT_TRUE(account.start(true));
    const RunOutcome refused = backUp(false);
    EXPECT_GT(refused.errors, 0) << refused.report.toStdString();
    account.stop();
    ASSERT_TRUE(account.start());
    EXPECT_EQ(restoredAsOf(refused.ended), atFirst);
    EXPECT_EQ(restoredAsOf(QDateTime::currentDateTime()), atFirst);

    const RunOutcome third = backUp();
    EXPECT_EQ(restoredAsOf(third.ended), treeDigest(folder));
    EXPECT_EQ(restoredAsOf(first.ended), atFirst);
}

// A name that is no valid UTF-8 would be stored under a changed name and never come back as it
// was: it is named as not copied, and nothing of it reaches the account.
TEST_P(VersionsOnAccount, ANameThatIsNoTextIsNamedAndNotCopied) {
    ASSERT_TRUE(write(QStringLiteral("bien.txt"), "bien"));
    const QByteArray badName = QFile::encodeName(folder) + "/gro\xdf.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const RunOutcome run = backUp();
    EXPECT_TRUE(reportLines(run.report)
                    .contains(QStringLiteral("No copiado: %1/gro\uFFFD.txt (el nombre no es texto "
                                             "UTF-8 válido): cámbielo para que se copie")
                                  .arg(folder)))
        << run.report.toStdString();
    EXPECT_EQ(treeDigest(backedUpFolder(account, folder)),
              (Snapshot{{"bien.txt", treeDigest(folder).at("bien.txt")}}));
}

// A file that cannot be read is named, holds nothing else back, and goes by name once it can be
// read.
TEST_P(VersionsOnAccount, AnUnreadableFileIsNamedAndSentOnceItCanBeRead) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is readable to root";
    ASSERT_TRUE(write(QStringLiteral("bien.txt"), "bien"));
    ASSERT_TRUE(write(QStringLiteral("cerrado.txt"), "cerrado"));
    const QString closed = folder + QStringLiteral("/cerrado.txt");
    ASSERT_TRUE(QFile::setPermissions(closed, {}));
    const RunOutcome first = backUp();
    EXPECT_TRUE(first.report.contains(QStringLiteral("cerrado.txt (no se puede leer)")))
        << first.report.toStdString();
    const RunOutcome quiet = backUp();
    EXPECT_EQ(quiet.bytes, 0) << quiet.report.toStdString();
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner));
    const RunOutcome sent = backUp();
    EXPECT_EQ(fileBytes(backedUpFolder(account, folder) + QStringLiteral("/cerrado.txt")),
              "cerrado")
        << sent.report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionsOnAccount,
                         ::testing::Values(WebDavServer::Kind::RcloneServe,
                                           WebDavServer::Kind::Lighttpd),
                         [](const auto& info) {
                             return info.param == WebDavServer::Kind::Lighttpd
                                        ? std::string("Lighttpd")
                                        : std::string("RcloneServe");
                         });

} // namespace
