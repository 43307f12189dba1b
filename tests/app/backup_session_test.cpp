// A backup run without a window, against a loopback daemon that answers on cue what the real
// one does only by chance: refused folders, failed jobs, jobs it forgets, a daemon replaced or
// gone mid-run, and a second start during a run.
#include "app/backup_session.h"

#include "backup/copy_marks.h"
#include "backup/run_report.h"
#include "scripted_daemon.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace std::chrono_literals;

class BackupSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        QObject::connect(&session, &BackupSession::ended,
                         [this](const RunOutcome& outcome) { outcomes.push_back(outcome); });
        QObject::connect(&session, &BackupSession::progressed,
                         [this](const TStats&) { ++progressSignals; });
        QObject::connect(&session, &BackupSession::daemonLost, [this] { ++daemonsLost; });
        QObject::connect(&session, &BackupSession::jobLampChanged,
                         [this](std::int64_t id, JobLamp lamp) { lamps[id] = lamp; });
        QObject::connect(&session, &BackupSession::jobAdded,
                         [this](const QString& caption, std::int64_t id, JobLamp lamp) {
                             captions << caption;
                             lamps[id] = lamp;
                         });
        QObject::connect(&session, &BackupSession::errorsChanged,
                         [this](const QStringList& shown) { errors = shown; });
    }

    BackupPlan plan(const QStringList& folders) const {
        BackupPlan plan;
        plan.folders = folders;
        plan.remoteRoot = QStringLiteral("Quorvane:equipo/");
        plan.marksFile = files.filePath(QStringLiteral("Quorvane.copias"));
        plan.mendListFile = files.filePath(QStringLiteral("Quorvane.reparar"));
        return plan;
    }

    // Folders that exist, so the walk for special files has something to read.
    QString folder(const QString& name) const {
        QDir(files.path()).mkpath(name);
        return files.filePath(name);
    }

    QTemporaryDir files;
    ScriptedDaemon daemon;
    TRcloneRC rclone = daemon.client();
    DaemonSession calls{rclone};
    BackupSession session{rclone, calls};
    std::vector<RunOutcome> outcomes;
    int progressSignals = 0;
    int daemonsLost = 0;
    std::map<std::int64_t, JobLamp> lamps;
    QStringList captions;
    QStringList errors;
};

TEST_F(BackupSessionTest, TheStatisticsAreResetBeforeTheFirstCopyAndEveryFolderIsSent) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    const std::vector<QByteArray> targets = daemon.targets();
    const auto reset = std::find(targets.begin(), targets.end(), "/core/stats-reset");
    const auto firstCopy = std::find(targets.begin(), targets.end(), "/sync/copy");
    ASSERT_NE(reset, targets.end()) << "the run counts its own figures only";
    EXPECT_LT(reset, firstCopy);
    EXPECT_EQ(daemon.count("/sync/copy"), 2u);
    EXPECT_TRUE(session.inProgress());
    EXPECT_EQ(session.reportLines().value(0), QStringLiteral("Numero de trabajos: 2"));
    EXPECT_EQ(captions.size(), 2);
}

TEST_F(BackupSessionTest, ASecondStartDuringARunChangesNothing) {
    session.start(plan({folder(QStringLiteral("a"))}));
    const QStringList report = session.reportLines();
    EXPECT_FALSE(session.start(plan({folder(QStringLiteral("b"))})));
    EXPECT_EQ(session.reportLines(), report);
    EXPECT_EQ(daemon.count("/sync/copy"), 1u);
    EXPECT_EQ(daemon.count("/core/stats-reset"), 1u);
}

TEST_F(BackupSessionTest, TheRunEndsOnceWhenEveryJobHasEndedAndProgressOnlyWhileItRuns) {
    session.tick(); // between runs: statistics, no progress
    EXPECT_EQ(progressSignals, 0);
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    session.tick();
    EXPECT_EQ(progressSignals, 1);
    EXPECT_TRUE(outcomes.empty()) << "the jobs are still running";
    EXPECT_EQ(lamps[41], JobLamp::Running);

    daemon.endAllJobs();
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(session.inProgress());
    EXPECT_EQ(outcomes[0].errors, 0) << outcomes[0].report.toStdString();
    EXPECT_EQ(outcomes[0].jobs, 2);
    EXPECT_FALSE(outcomes[0].report.contains(QStringLiteral("%jobid:")));
    EXPECT_EQ(lamps[41], JobLamp::Ended);
    session.tick();
    session.tick();
    EXPECT_EQ(outcomes.size(), 1u) << "a run ends once";
    EXPECT_EQ(progressSignals, 2);
}

TEST_F(BackupSessionTest, ARefusedFolderAndAFailedJobAreErrorsAndTheRunGoesOn) {
    const QString refused = folder(QStringLiteral("rechazada"));
    daemon.refusedFolder = refused;
    session.start(plan({folder(QStringLiteral("a")), refused, folder(QStringLiteral("c"))}));
    EXPECT_EQ(daemon.count("/sync/copy"), 3u);
    EXPECT_TRUE(session.reportLines().contains(
        QStringLiteral("Error: la copia no se pudo iniciar: directory not found")));
    EXPECT_EQ(lamps[-1], JobLamp::Ended) << "the refused folder's entry";

    daemon.endJob(41);
    daemon.endJob(42, false, "disco lleno");
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].errors, 2) << outcomes[0].report.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("disco lleno")));
}

TEST_F(BackupSessionTest, AJobTheDaemonForgotBeforeItsEndWasSeenMakesNoGoodRun) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    session.tick();
    daemon.endJob(41);
    daemon.forgetJob(42); // expired while nobody asked: a computer asleep
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].errors, 1) << outcomes[0].report.toStdString();
    EXPECT_TRUE(outcomes[0].report.contains(forgottenJobError));
    EXPECT_FALSE(outcomes[0].report.contains(QStringLiteral("%jobid:")));
    EXPECT_TRUE(errors.contains(forgottenJobError));
}

TEST_F(BackupSessionTest, ARunWhoseDaemonIsReplacedOrGoneEndsWithItsJobsLost) {
    const struct {
        const char* name;
        bool gone; // else another daemon answers in its place
    } cases[] = {{"replaced", false}, {"gone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(plan({}).marksFile); // a whole copy each time, not the split that marks bring
        auto scripted = std::make_unique<ScriptedDaemon>();
        TRcloneRC client = scripted->client();
        DaemonSession typed{client};
        BackupSession run{client, typed};
        std::vector<RunOutcome> ended;
        int lost = 0;
        QObject::connect(&run, &BackupSession::ended,
                         [&](const RunOutcome& outcome) { ended.push_back(outcome); });
        QObject::connect(&run, &BackupSession::daemonLost, [&] { ++lost; });
        run.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
        EXPECT_TRUE(run.tick());
        if (c.gone)
            scripted.reset();
        else
            scripted->setPid(5151);
        EXPECT_FALSE(run.tick()) << "nothing more is asked of a lost daemon";
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].errors, 2) << ended[0].report.toStdString();
        EXPECT_EQ(ended[0].report.count(interruptedCopyError), 3) << "two jobs and the errors";
        EXPECT_EQ(lost, c.gone ? 1 : 0);
    }
}

TEST_F(BackupSessionTest, AnInterruptedRunStopsItsJobsAndEndsAsInterrupted) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    session.tick();
    session.interrupt();
    EXPECT_EQ(daemon.count("/job/stop"), 2u);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].interrupted);
    EXPECT_EQ(outcomes[0].report.count(programEndedCopyError), 3);
    session.interrupt();
    EXPECT_EQ(outcomes.size(), 1u) << "nothing runs any more";
}

TEST_F(BackupSessionTest, ASplitCopySendsItsSecondCallOnceTheFirstHasEnded) {
    const QString a = folder(QStringLiteral("a"));
    CopyMarks marks;
    marks[a] = QDateTime::currentDateTime().addDays(-7);
    QString problem;
    ASSERT_TRUE(writeCopyMarks(plan({}).marksFile, marks, &problem)) << problem.toStdString();
    session.start(plan({a}));
    ASSERT_EQ(daemon.count("/sync/copy"), 1u) << session.reportLines().join(u'\n').toStdString();
    session.tick();
    EXPECT_EQ(daemon.count("/sync/copy"), 1u) << "the first call still runs";
    daemon.endJob(41);
    session.tick();
    EXPECT_EQ(daemon.count("/sync/copy"), 2u);
    EXPECT_TRUE(outcomes.empty());
    daemon.endJob(42);
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].errors, 0) << outcomes[0].report.toStdString();
}

TEST_F(BackupSessionTest, AMendCopyWaitsForItsFolderCopyAndItsFileIsForgottenOnceSent) {
    const QString a = folder(QStringLiteral("a"));
    const FileDifference damaged{a, QStringLiteral("dañado.txt"), DifferenceKind::Content};
    QString problem;
    ASSERT_TRUE(writeMendList(plan({}).mendListFile, {damaged}, &problem)) << problem.toStdString();
    session.start(plan({a}));
    // Both would replace the same file on the account at once.
    EXPECT_EQ(daemon.count("/sync/copy"), 1u) << "the mend copy waits";
    session.tick();
    EXPECT_EQ(daemon.count("/sync/copy"), 1u);
    daemon.endJob(41);
    session.tick();
    EXPECT_EQ(daemon.count("/sync/copy"), 2u) << "the folder copy ended: the mend copy starts";
    EXPECT_TRUE(outcomes.empty());
    daemon.endJob(42);
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].errors, 0) << outcomes[0].report.toStdString();
    EXPECT_FALSE(outcomes[0].report.contains(QStringLiteral("%siguiente:")));
    std::vector<FileDifference> left;
    ASSERT_TRUE(readMendList(plan({}).mendListFile, left, &problem));
    EXPECT_TRUE(left.empty()) << "sent by a good run";
}

} // namespace
