// Whole runs of the backup session against the real daemon and a WebDAV account, without a
// window: every folder arrives as it is, and a change that keeps a file's size arrives at the
// next run.
#include "app/backup_session.h"

#include "backup/copy_marks.h"
#include "devtools/rclone_daemon.h"
#include "e2e/backup_program.h"
#include "platform/system_info.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

namespace {

class BackupSessionOnAccount : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(account.start());
        const QString settings = files.filePath(QStringLiteral("Quorvane.conf"));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(accountSettings(account, QStringLiteral("http://127.0.0.1:9/")));
        file.close();
        RcloneDaemonOptions options;
        options.configPath = settings;
        daemon = std::make_unique<RcloneDaemon>(options);
        ASSERT_NO_THROW(daemon->start());
        rclone = daemon->client();
        QObject::connect(&session, &BackupSession::ended,
                         [this](const RunOutcome& outcome) { ended = outcome; });
    }

    BackupPlan plan(const QStringList& folders) const {
        BackupPlan plan;
        plan.folders = folders;
        plan.remoteRoot = QStringLiteral("Quorvane:") + computerName() + u'/';
        plan.computer = computerName();
        plan.marksFile = copyMarksFileIn(files.path() + u'/');
        plan.mendListFile = files.filePath(QStringLiteral("Quorvane.reparar"));
        return plan;
    }

    // Starts a run and ticks it, as its owner's clock does, until it has ended.
    std::optional<RunOutcome> run(const QStringList& folders) {
        ended.reset();
        EXPECT_TRUE(session.start(plan(folders)));
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 120000) {
            QThread::msleep(200);
            session.tick();
        }
        return ended;
    }

    QTemporaryDir source;
    QTemporaryDir files;
    WebDavServer account{accountUser, accountPassword};
    std::unique_ptr<RcloneDaemon> daemon;
    TRcloneRC rclone;
    DaemonSession calls{rclone};
    BackupSession session{rclone, calls};
    std::optional<RunOutcome> ended;
};

TEST_F(BackupSessionOnAccount, EveryFolderArrivesAndASameSizeChangeArrivesAtTheNextRun) {
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    const QString photos = source.filePath(QStringLiteral("Fotos con espacio"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "primera versión"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/sub/datos.bin"), randomBytes(50000)));
    ASSERT_TRUE(writeTreeFile(photos + QStringLiteral("/playa.jpg"), randomBytes(120000)));

    const std::optional<RunOutcome> first = run({documents, photos});
    ASSERT_TRUE(first) << "the run did not end";
    EXPECT_EQ(first->errors, 0) << first->report.toStdString();
    EXPECT_EQ(first->jobs, 2);
    EXPECT_FALSE(first->report.contains(QStringLiteral("%jobid:")));
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
    EXPECT_EQ(treeDigest(backedUpFolder(account, photos)), treeDigest(photos));

    // Same size, other bytes: the change is newer than the last good copy's start, so the next
    // run sends it whatever its size says.
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "segunda versión"));
    const std::optional<RunOutcome> second = run({documents, photos});
    ASSERT_TRUE(second) << "the run did not end";
    EXPECT_EQ(second->errors, 0) << second->report.toStdString();
    EXPECT_EQ(fileBytes(backedUpFolder(account, documents) + QStringLiteral("/carta.txt")),
              QByteArray("segunda versión"));
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
}

} // namespace
