// The built program on a desktop it shares: the user's own rclone processes, someone else's
// daemon on the default port, and a scheduled "/Backup" while the tray instance runs.
#include "backup_program.h"

#include "devtools/loopback_port.h"
#include "devtools/stop_process.h"
#include "rc/daemon_port.h"
#include "support/foreign_daemon.h"
#include "support/http_test_server.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Generous for a loaded machine; each run takes a few seconds.
constexpr int runLimitMs = 120000;

// "quorvane /Backup" started beside the running instance, as cron starts it.
class HandingProcess {
  public:
    explicit HandingProcess(const TemporaryProgramFolder& folder) {
        process.setProcessEnvironment(environmentWithoutDisplay());
        process.start(folder.file(QStringLiteral("quorvane")), {QStringLiteral("/Backup")});
    }
    ~HandingProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
};

class SharedDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tray.installed());
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
        ASSERT_TRUE(writeTreeFile(source.filePath(QStringLiteral("datos/a.txt")), "uno"));
        tray.folder.writeFile(QStringLiteral("Quorvane.conf"),
                              accountSettings(account, endpoint.url(notificationPath)));
    }
    void TearDown() override { stopDaemonsOf(tray.folder); }

    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
    BackupProgram tray;
};

TEST_F(SharedDesktop, BackupBesideTheTrayRunsThereAndLeavesEveryOtherRcloneAlone) {
    // The user's own WebDAV server from the installed rclone, and another user's daemon with
    // other credentials on the default port.
    QTemporaryDir served;
    auto usersServer = std::make_unique<QProcess>();
    usersServer->start(installedRclone(), {QStringLiteral("serve"), QStringLiteral("webdav"),
                                           served.path(), QStringLiteral("--addr"),
                                           QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort())});
    ASSERT_TRUE(usersServer->waitForStarted());
    RcloneDaemon foreign(foreignDaemonOnDefaultPort());
    ASSERT_NO_THROW(foreign.start());

    tray.folder.writeFile(QStringLiteral("Quorvane.lst"),
                          folderListFile({source.filePath(QStringLiteral("datos"))}));
    tray.start({});
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(tray.folder).size() == 1; }, 60000))
        << tray.messages().toStdString();

    const struct {
        const char* name;
        QStringList folders;
        int exitCode;
    } runs[] = {
        {"a good run", {source.filePath(QStringLiteral("datos"))}, 0},
        {"a run with a missing folder",
         {source.filePath(QStringLiteral("datos")), source.filePath(QStringLiteral("no-existe"))},
         1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // The tray instance reads its folder list at start; the hand-over runs what it holds.
        if (run.exitCode != 0) {
            tray.process.kill();
            tray.process.waitForFinished(5000);
            stopDaemonsOf(tray.folder);
            tray.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(run.folders));
            tray.start({});
            ASSERT_TRUE(waitUntil([&] { return daemonsOf(tray.folder).size() == 1; }, 60000));
        }
        const std::vector<int> trayDaemon = daemonsOf(tray.folder);
        HandingProcess backup(tray.folder);
        ASSERT_TRUE(backup.process.waitForFinished(runLimitMs)) << backup.errors().toStdString();
        const QString errors = backup.errors();
        EXPECT_EQ(backup.process.exitCode(), run.exitCode) << errors.toStdString();
        // The lines a "/Backup" run by itself writes without a terminal.
        EXPECT_TRUE(errors.contains(QStringLiteral("Copia iniciada: "))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("Copia terminada"))) << errors.toStdString();
        // The run happened in the tray instance, with its daemon; nothing else was started.
        EXPECT_EQ(tray.process.state(), QProcess::Running) << tray.messages().toStdString();
        EXPECT_EQ(daemonsOf(tray.folder), trayDaemon);
        EXPECT_FALSE(tray.messages().contains(QStringLiteral("Socket Error")))
            << tray.messages().toStdString();
    }
    EXPECT_TRUE(QDir(backedUpFolder(account, source.filePath(QStringLiteral("datos")))).exists());
    EXPECT_GE(endpoint.requests().size(), 2u) << "each run posted its report";

    EXPECT_EQ(usersServer->state(), QProcess::Running);
    EXPECT_NO_THROW(foreign.client().rc(QStringLiteral("rc/noop"), QStringLiteral("{}")));
    EXPECT_NE(loadKeptPort(tray.folder.path()), defaultDaemonPort);
    stopProcess(usersServer, 5000);
}

TEST_F(SharedDesktop, AStartBesideARunningInstanceShowsItsWindowAndAStaleSocketBlocksNothing) {
    tray.folder.writeFile(QStringLiteral("Quorvane.lst"), QByteArray());
    tray.start({});
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(tray.folder).size() == 1; }, 60000));

    QProcess second;
    second.start(tray.folder.file(QStringLiteral("quorvane")), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(daemonsOf(tray.folder).size(), 1u) << "the second start started no daemon";

    // A killed instance leaves its socket and lock behind; the next start runs all the same.
    tray.process.kill();
    tray.process.waitForFinished(5000);
    stopDaemonsOf(tray.folder);
    tray.start({});
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(tray.folder).size() == 1; }, 60000))
        << tray.messages().toStdString();
    EXPECT_EQ(tray.process.state(), QProcess::Running);
}

} // namespace
