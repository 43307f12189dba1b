// Backup runs that meet faults: the notification endpoint down or failing for a while, the
// daemon gone between runs or down at the launch, a daemon reply without a job id, and a
// folder whose copy the daemon refuses.
#include "backup_program.h"
#include "window_on_account.h"

#include "devtools/loopback_port.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "support/http_test_server.h"
#include "support/recorded_dialogs.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int runLimitMs = 120000;
const QString statisticsHeading = QStringLiteral("Estadisticas de transferencia:");

// Whether nothing listens on the daemon's port any more.
bool daemonGone(const TRcloneRC& rclone) {
    try {
        // Only the outcome of the call matters. A socket error is taken to mean that the port is
        // closed, while a reply, even an error reply, means that something still answers. Callers
        // poll this until it turns true.
        rclone.rc(QStringLiteral("rc/noop"), QStringLiteral("{}"));
    } catch (const SocketError&) {
        return true;
    } catch (const AppError&) {
        // Still answering, or closing its connections.
    }
    return false;
}

class NotificationOutage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source.isValid());
        // One folder with one file is enough: these runs are about delivering the report, not
        // about what is copied.
        ASSERT_TRUE(writeTreeFile(source.filePath(QStringLiteral("datos/informe.txt")),
                                  randomBytes(20000)));
        ASSERT_TRUE(account.start());
    }

    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
};

TEST_F(NotificationOutage, ReportGoesOutOnceWhenTheEndpointIsBackWithinTheRetryWindow) {
    const struct {
        const char* name;
        bool refusesConnections; // else it answers 500 while it is down
    } cases[] = {
        {"endpoint not listening", true},
        {"endpoint answering 500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new program for each case, so no settings, history or daemon is carried over from the
        // case before.
        BackupProgram program;
        ASSERT_TRUE(program.installed());
        // The port is chosen before any server exists on it, because the settings must name it
        // while, in the first case, connections to it still have to be refused.
        const int port = freeLoopbackPort();
        // Shared between the reply handler and the test body: back ends the outage, and delivered
        // counts only the posts answered with 200.
        std::atomic<bool> back{false};
        std::atomic<int> delivered{0};
        const auto answer = [&](const RecordedRequest&) {
            if (!back)
                return LoopbackHttpServer::reply(500, "Internal Server Error", "caido");
            ++delivered;
            return LoopbackHttpServer::reply(200, "OK", "enviado");
        };
        // Declared after answer and the two atomics, so it is destroyed before the things its
        // handler refers to. While it is null nothing listens on the port, which is the first
        // case's outage.
        std::unique_ptr<LoopbackHttpServer> endpoint;
        if (!c.refusesConnections)
            endpoint = std::make_unique<LoopbackHttpServer>(answer, port);
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, notificationUrl(port)));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"),
                                 folderListFile({source.filePath(QStringLiteral("datos"))}));

        // Within the run's retry window the endpoint comes back.
        const ScopedEnvironment retries("QUORVANE_REPORT_RETRY_MS", "60000");
        // The retry window has to be in the environment by now, because a child process receives
        // its environment when it starts.
        program.start();
        // A second request proves that the first failure led to a retry. With nothing listening
        // there are no requests to count, so the other branch waits on a condition that is never
        // true, as a plain pause of 4 s, and ignores the result.
        if (endpoint)
            ASSERT_TRUE(waitUntil([&] { return endpoint->requests().size() >= 2; }, runLimitMs))
                << program.messages().toStdString();
        else
            waitUntil([] { return false; }, 4000); // long enough for the copy and a failed try
        EXPECT_TRUE(program.stillRunning(0)) << "a run keeps trying while its window lasts";

        // Set before the server is created in the first case, so that even its first request is
        // answered with 200.
        back = true;
        if (c.refusesConnections)
            endpoint = std::make_unique<LoopbackHttpServer>(answer, port);
        ASSERT_TRUE(program.waitForEnd(runLimitMs)) << program.messages().toStdString();
        EXPECT_EQ(program.process.exitCode(), 0);
        EXPECT_EQ(delivered.load(), 1);
        // By now endpoint is set in both cases, from the start or from the line after the outage
        // ended.
        const auto posts = endpoint->requests();
        ASSERT_FALSE(posts.empty());
        if (!c.refusesConnections) {
            EXPECT_GE(posts.size(), 3u) << "two failed posts, then the delivered one";
        }
        const auto fields = decodeForm(posts.back().body);
        ASSERT_EQ(fields.size(), 3u);
        const QString& report = fields[1].second;
        // A report built up again on each retry would repeat this heading.
        EXPECT_EQ(report.count(statisticsHeading), 1) << report.toStdString();
        // A started job stands in the report as a line such as %jobid:41% until its result is
        // known. None of these markers may be left in what is posted.
        EXPECT_FALSE(report.contains(QStringLiteral("%jobid:"))) << report.toStdString();
        EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 5000));
    }
}

class RunOnTheWindow : public WindowOnAccount {
  protected:
    // The settings and the folder list, then the start sequence (a normal start). No run
    // here reaches its end, so nothing listens for notifications.
    void startForm(const QStringList& folders, std::function<QDateTime()> clock = {}) {
        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         accountSettings(account, notificationUrl(freeLoopbackPort())));
        folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(folders));
        startWindow(std::move(clock));
    }
    // The daemon gone, and its program too, so none can start.
    void loseTheDaemonForGood() {
        // The program is removed before the daemon is stopped, so that no new daemon can be
        // started in between.
        ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("rclone"))));
        stopDaemonsOf(folder);
        ASSERT_TRUE(waitUntil([&] { return daemonGone(program->rclone); }, 5000));
    }
    void bringTheDaemonProgramBack() {
        // QFile::link fails if the name is already taken, so this only works after
        // loseTheDaemonForGood has removed the entry.
        ASSERT_TRUE(QFile::link(installedRclone(), folder.file(QStringLiteral("rclone"))));
    }
};

TEST_F(RunOnTheWindow, ADaemonLostBetweenRunsIsStartedAgainOnceQuietly) {
    startForm({source.filePath(QStringLiteral("a"))});
    // A tick with the daemon alive comes first, so that a box appearing later can only come from
    // losing it.
    form->Timer1Timer();
    ASSERT_EQ(dialogs.errors, std::vector<QString>{});

    stopDaemonsOf(folder);
    ASSERT_TRUE(waitUntil([&] { return daemonGone(program->rclone); }, 5000));
    // This single tick has to notice the loss and start a new daemon, as the count of one below
    // requires.
    form->Timer1Timer();
    EXPECT_EQ(dialogs.errors, std::vector<QString>{}) << "no box for a daemon started again";
    EXPECT_EQ(daemonsOf(folder).size(), 1u);
    // The next tick talks to the new daemon. The status line ending in " Trabajos: 0" shows that
    // statistics are being read again.
    form->Timer1Timer();
    EXPECT_EQ(dialogs.errors, std::vector<QString>{});
    EXPECT_TRUE(
        controlNamed<QLabel>(*form, "LEstado1")->text().endsWith(QStringLiteral(" Trabajos: 0")))
        << controlNamed<QLabel>(*form, "LEstado1")->text().toStdString();
}

// A daemon that cannot be started again is said once, and tried again after a pause, until
// it starts.
TEST_F(RunOnTheWindow, ADaemonThatCannotBeStartedAgainIsSaidOnceAndTriedAgainLater) {
    qint64 later = 0; // seconds the program's clock runs ahead
    // The clock reads later by reference, so raising it moves the program's time forward without a
    // real wait.
    startForm({source.filePath(QStringLiteral("a"))},
              [&later] { return QDateTime::currentDateTime().addSecs(later); });
    form->Timer1Timer();
    ASSERT_EQ(dialogs.errors, std::vector<QString>{});

    // A fatal assertion inside a helper only leaves the helper. This wrapper ends the test as
    // well, which would otherwise go on with a daemon still running.
    ASSERT_NO_FATAL_FAILURE(loseTheDaemonForGood());
    // The clock is not moved during these ticks, so only the first failure may open a box.
    for (int tick = 0; tick < 5; ++tick)
        form->Timer1Timer();
    ASSERT_EQ(dialogs.errors.size(), 1u) << "one box, not one every half second";
    EXPECT_TRUE(dialogs.errors.front().startsWith(QStringLiteral("Unable to run ")))
        << dialogs.errors.front().toStdString();
    EXPECT_FALSE(program->ended());

    ASSERT_NO_FATAL_FAILURE(bringTheDaemonProgramBack());
    // The daemon could start again now, but the program's clock has hardly moved, so this tick
    // must leave it alone.
    form->Timer1Timer();
    EXPECT_TRUE(daemonsOf(folder).empty()) << "tried again before its pause";
    // Puts the program's clock 31 s ahead, which has to be past the pause. Only the next tick may
    // then start the daemon.
    later = 31;
    form->Timer1Timer();
    EXPECT_EQ(daemonsOf(folder).size(), 1u) << "not tried again after its pause";
    // One more tick after the recovery: the single box from the failure must remain the only one.
    form->Timer1Timer();
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

// "Backup" with the daemon gone starts it again first; when it cannot, no run starts, and the
// box says why.
TEST_F(RunOnTheWindow, LaunchWithTheDaemonGoneStartsItAgainOrSaysWhy) {
    startForm({source.filePath(QStringLiteral("a")), source.filePath(QStringLiteral("b"))});
    ASSERT_NO_FATAL_FAILURE(loseTheDaemonForGood());

    BBackup()->click();
    // A launch that fails must leave nothing half begun: no run in progress, no report lines and
    // no entries in the job list.
    EXPECT_FALSE(program->backupInProgress());
    EXPECT_EQ(program->backupSession.reportLines(), QStringList{});
    EXPECT_EQ(LVTrabajos()->count(), 0);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors.front().startsWith(QStringLiteral("Unable to run ")))
        << dialogs.errors.front().toStdString();

    ASSERT_NO_FATAL_FAILURE(bringTheDaemonProgramBack());
    // The second click follows without moving any clock, so a launch has to try the daemon at once
    // and not wait as the timer ticks do.
    BBackup()->click();
    EXPECT_TRUE(program->backupInProgress());
    EXPECT_EQ(dialogs.errors.size(), 1u);
    ASSERT_TRUE(tickToEnd()) << "the run did not end";
}

// Settings that cannot be read (a folder where the folder list should be): the start says why,
// starts no daemon and asks none, however long the window stays; "Backup" says why it does
// nothing.
TEST_F(RunOnTheWindow, AStartWhoseFolderListCannotBeReadStartsNoDaemonAndAsksNone) {
    // Stands on the port that .rc-port will name and records any call, so a program that asked for
    // its daemon there would be found out.
    LoopbackHttpServer listener(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "{}"); });
    folder.writeFile(QStringLiteral("Quorvane.conf"),
                     accountSettings(account, notificationUrl(freeLoopbackPort())));
    folder.writeFile(QStringLiteral(".rc-port"), QByteArray::number(listener.port()));
    // A directory under the list's name makes reading the list fail, whatever the permissions.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Quorvane.lst")));
    // Called directly, because startForm would write an ordinary folder list to the same name.
    startWindow();
    // Ticks, the minute check and the button are each tried, since any of them might reach for the
    // daemon.
    for (int tick = 0; tick < 5; ++tick)
        form->Timer1Timer();
    program->minuteCheck();
    BBackup()->click();
    EXPECT_FALSE(program->backupInProgress());
    // One box from the start and one from the button, so the five ticks and the minute check added
    // none.
    ASSERT_EQ(dialogs.errors.size(), 2u);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Quorvane.lst")))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(dialogs.errors[1], dialogs.errors[0]) << "Backup says why it copies nothing";
    EXPECT_TRUE(daemonsOf(folder).empty());
    // Window and program are closed before the last checks, so that a daemon started or a call
    // made while closing is caught too.
    form.reset();
    program.reset();
    EXPECT_TRUE(daemonsOf(folder).empty());
    EXPECT_TRUE(listener.requests().empty()) << "a call went to whoever listens on the port";
}

// A stand-in daemon answers the calls, so the test knows exactly which were made and can
// refuse one folder.
TEST_F(RunOnTheWindow, LaunchGoesOnPastAFolderTheDaemonRefuses) {
    const QString a = QStringLiteral("/datos/a"), b = QStringLiteral("/datos/b");
    // The quotes in this name have to be escaped in the JSON request, which the parseReply check
    // below confirms.
    const QString quoted = QStringLiteral("/datos/el \"bueno\"");
    const QByteArray jobid41 = "{\n\t\"jobid\": 41\n}\n";
    const QString line1 = QStringLiteral("1.- Haciendo sync/copy de ");
    const QString line2 = QStringLiteral("2.- Haciendo sync/copy de ");
    const QString line3 = QStringLiteral("3.- Haciendo sync/copy de ");
    const QString refusedPrefix = QStringLiteral("Error: la copia no se pudo iniciar: ");
    const struct {
        const char* name;
        QStringList folders;
        QByteArray copyReply; // for every folder but `refusedFolder`
        QString refusedFolder;
        QStringList report;
    } cases[] = {
        {"reply without a job id",
         {a, b},
         "{\n\t\"id\": 41\n}\n",
         QString(),
         {QStringLiteral("Numero de trabajos: 2"), line1 + a,
          refusedPrefix + QStringLiteral("Falta el dato \"jobid\" en la respuesta del servicio"),
          line2 + b,
          refusedPrefix + QStringLiteral("Falta el dato \"jobid\" en la respuesta del servicio")}},
        {"second folder refused, the third still started",
         {a, b, quoted},
         jobid41,
         b,
         {QStringLiteral("Numero de trabajos: 3"), line1 + a, QStringLiteral("%jobid:41%"),
          line2 + b, refusedPrefix + QStringLiteral("directory not found"), line3 + quoted,
          QStringLiteral("%jobid:41%")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startForm(c.folders);
        ASSERT_EQ(controlNamed<QListWidget>(*form, "ListBoxCarpetas")->count(), c.folders.size());
        LoopbackHttpServer fakeDaemon([&](const RecordedRequest& call) {
            if (call.target != "/sync/copy")
                return LoopbackHttpServer::reply(200, "OK", "{}\n", "text/plain; charset=utf-8");
            // The search text ends with the closing quote, so "/datos/b" would not match a longer
            // path that merely begins the same way. The refusal text "directory not found" must
            // then turn up in the report.
            if (!c.refusedFolder.isEmpty() &&
                call.body.contains(QByteArray("\"srcFs\":\":local,links:") +
                                   c.refusedFolder.toUtf8() + '"'))
                return LoopbackHttpServer::reply(500, "Internal Server Error",
                                                 "{\"error\":\"directory not found\"}");
            return LoopbackHttpServer::reply(200, "OK", c.copyReply, "text/plain; charset=utf-8");
        });
        program->rclone = TRcloneRC(fakeDaemon.port());

        BBackup()->click();
        std::vector<QByteArray> copies;
        // Other calls may be made as well, so only copy requests are kept for the count.
        for (const RecordedRequest& call : fakeDaemon.requests())
            if (call.target == "/sync/copy")
                copies.push_back(call.body);
        // Exactly one request per folder: a refusal neither stops the folders after it nor is
        // tried again.
        EXPECT_EQ(copies.size(), std::size_t(c.folders.size()));
        for (const QByteArray& body : copies)
            EXPECT_TRUE(parseReply(QString::fromUtf8(body))) << "valid JSON: " << body.constData();
        EXPECT_EQ(program->backupSession.reportLines(), c.report);
        EXPECT_EQ(LVTrabajos()->count(), c.folders.size()) << "every folder has its entry";
        // Holds even in the first case, where no folder got a job id: the run still counts as in
        // progress after the launch.
        EXPECT_TRUE(program->backupInProgress());
        // A refused folder is told in the report only; no box may interrupt the launch.
        EXPECT_EQ(dialogs.errors, std::vector<QString>{});
        EXPECT_EQ(dialogs.information, std::vector<QString>{});
        // Closes the window while fakeDaemon still exists, since the server is destroyed at the
        // end of this pass. The next pass opens a new window through startForm.
        form.reset();
    }
}

} // namespace
