// Every end of the built program at the unlucky moments, with the real daemon, a real WebDAV
// account and a real endpoint on loopback: a kill during the report's tries, a logout (SIGTERM)
// idle and mid-run, an endpoint that never answers.
#include "backup_program.h"

#include "backup/exit_status.h"
#include "backup/pending_reports.h"
#include "backup/run_history.h"
#include "devtools/loopback_port.h"
#include "platform/process_table.h"
#include "support/file_mode.h"
#include "support/http_test_server.h"
#include "support/interrupted_run.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int runLimitMs = 120000;

class ProgramEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(program.installed());
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
    }
    void TearDown() override {
        if (program.process.state() != QProcess::NotRunning) {
            program.process.kill();
            program.process.waitForFinished(5000);
        }
        stopDaemonsOf(program.folder); // a killed program leaves its daemon
    }

    // The settings of the account, notifications to `url`, and `extra` lines of the section.
    void useSettings(const QString& url, const QByteArray& extra = {}) {
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, url) + extra);
    }
    // One folder holding `bytes` random bytes.
    void useFolder(qsizetype bytes) {
        const QString data = source.filePath(QStringLiteral("datos"));
        ASSERT_TRUE(writeTreeFile(data + QStringLiteral("/archivo.bin"), randomBytes(bytes)));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({data}));
    }
    std::vector<RunOutcome> recordedRuns() const {
        RunHistory history;
        readRunHistory(program.folder.file(QStringLiteral("Historial.jsonl")), history, nullptr);
        return history.runs;
    }
    QString pendingFile() const { return PendingReports::fileIn(program.folder.path()); }
    void signal(int number) { ::kill(static_cast<pid_t>(program.process.processId()), number); }
    std::string messages() const { return program.messages().toStdString(); }

    BackupProgram program;
    WebDavServer account{accountUser, accountPassword};
    QTemporaryDir source;
};

TEST_F(ProgramEnd, AKillDuringTheReportsTriesLeavesTheRunRecordedAndTheReportKept) {
    // A refusing endpoint and a minute of tries: the kill comes in the middle of them.
    const ScopedEnvironment retries("QUORVANE_REPORT_RETRY_MS", "60000");
    useSettings(notificationUrl(freeLoopbackPort()));
    ASSERT_NO_FATAL_FAILURE(useFolder(20000));
    program.start();
    ASSERT_TRUE(waitUntil([&] { return !recordedRuns().empty(); }, runLimitMs)) << messages();
    ASSERT_TRUE(program.stillRunning(2000)) << "still trying: " << messages();

    program.process.kill();
    ASSERT_TRUE(program.waitForEnd(10000));

    const std::vector<RunOutcome> runs = recordedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().errors, 0);
    EXPECT_FALSE(runs.front().reportDelivered);
    EXPECT_EQ(PendingReports(pendingFile()).count(), 1);
    EXPECT_EQ(fileMode(pendingFile()), 0600) << "the kept report is its owner's only";
}

TEST_F(ProgramEnd, AnEndpointThatNeverAnswersEndsTheDeliveryWithinItsBound) {
    // No cap on the post's own limits: only the delivery's bound (a quarter of the window per
    // try, the window plus one try in all) stops the tries.
    const ScopedEnvironment retries("QUORVANE_REPORT_RETRY_MS", "3000");
    const SilentListener silent;
    useSettings(silent.url(notificationPath));
    ASSERT_NO_FATAL_FAILURE(useFolder(20000));
    program.start();
    ASSERT_TRUE(program.waitForEnd(runLimitMs)) << messages();
    EXPECT_EQ(program.process.exitCode(), static_cast<int>(ExitStatus::ReportNotSent));
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("Error al enviar la notificación: sin respuesta completa tras")))
        << messages();
    EXPECT_EQ(PendingReports(pendingFile()).count(), 1);
    const std::vector<RunOutcome> runs = recordedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs.front().reportDelivered);
}

TEST_F(ProgramEnd, ADeliveredReportIsMarkedInTheHistoryAndNothingStaysKept) {
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    useSettings(endpoint.url(notificationPath));
    ASSERT_NO_FATAL_FAILURE(useFolder(20000));
    program.start();
    ASSERT_TRUE(program.waitForEnd(runLimitMs)) << messages();
    EXPECT_EQ(program.process.exitCode(), 0) << messages();
    const std::vector<RunOutcome> runs = recordedRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs.front().reportDelivered);
    EXPECT_FALSE(QFile::exists(pendingFile()));
    EXPECT_EQ(endpoint.requests().size(), 1u);
}

TEST_F(ProgramEnd, ALogoutWhileIdleStopsTheDaemon) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        useSettings(QString());
        program.start({});
        ASSERT_TRUE(waitUntil([&] { return !daemonsOf(program.folder).empty(); }, 30000))
            << messages();
        // The start has run once the hand-over socket listens: then the signal is handled.
        ASSERT_TRUE(program.stillRunning(1500)) << messages();
        signal(number);
        ASSERT_TRUE(program.waitForEnd(30000)) << messages();
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << "through its close";
        EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 10000));
    }
}

TEST_F(ProgramEnd, ALogoutMidRunStopsTheCopyRecordsTheRunInterruptedAndKeepsItsReport) {
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    // A copy of several seconds: 2 MB at 200 kB/s.
    useSettings(endpoint.url(notificationPath), "bandwidth=200k\n");
    ASSERT_NO_FATAL_FAILURE(useFolder(2000 * 1000));
    program.start();
    ASSERT_TRUE(waitUntil([&] { return program.messages().contains("Copia iniciada"); }, 60000))
        << messages();

    signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd(30000)) << messages();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), static_cast<int>(ExitStatus::JobErrors)) << messages();
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 10000))
        << "the busy daemon is stopped too";

    expectOneInterruptedRunKept(program.folder.path());
    EXPECT_TRUE(endpoint.requests().empty());
}

// A kill mid-run (or a crash, or the power going): the run is in the history from its start, and
// the next start records it as interrupted, says so, and stops the daemon still copying for it.
TEST_F(ProgramEnd, AKilledRunIsRecordedInterruptedByTheNextStartAndItsDaemonStopped) {
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    useSettings(endpoint.url(notificationPath), "bandwidth=200k\n");
    ASSERT_NO_FATAL_FAILURE(useFolder(2000 * 1000));
    program.start();
    ASSERT_TRUE(waitUntil([&] { return program.messages().contains("Copia iniciada"); }, 60000))
        << messages();
    const std::vector<int> daemons = daemonsOf(program.folder);
    ASSERT_EQ(daemons.size(), 1u);
    program.process.kill();
    ASSERT_TRUE(program.waitForEnd(10000));
    RunHistory history;
    ASSERT_TRUE(
        readRunHistory(program.folder.file(QStringLiteral("Historial.jsonl")), history, nullptr));
    ASSERT_EQ(history.underWay.size(), 1u) << "the run is in the history from its start";
    const QDateTime started = history.underWay[0].started;
    ASSERT_EQ(daemonsOf(program.folder), daemons) << "its daemon goes on alone";

    EXPECT_NE(program.runToEnd({QStringLiteral("/Verificar")}, runLimitMs), -1) << messages();
    EXPECT_TRUE(program.messages().contains(
        QStringLiteral("no terminó: el programa se cerró sin terminarla. Queda en el historial "
                       "como interrumpida. El servicio de copias (rclone) seguía con ella y se ha "
                       "detenido.")))
        << messages();
    EXPECT_FALSE(processRunning(daemons[0])) << "the daemon copying for the killed run";
    ASSERT_TRUE(
        readRunHistory(program.folder.file(QStringLiteral("Historial.jsonl")), history, nullptr));
    EXPECT_TRUE(history.underWay.empty());
    const auto killed = std::find_if(history.runs.begin(), history.runs.end(),
                                     [](const RunOutcome& run) { return run.isBackup(); });
    ASSERT_NE(killed, history.runs.end());
    EXPECT_TRUE(killed->interrupted);
    EXPECT_EQ(killed->started, started);
    EXPECT_EQ(killed->trigger, RunTrigger::Scheduled);
}

} // namespace
