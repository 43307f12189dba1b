// A backup run without a window, against a loopback daemon that answers on cue what the real
// one does only by chance: refused folders, failed jobs, jobs it forgets, a daemon replaced or
// gone mid-run, and a second start during a run.
#include "app/backup_session.h"

#include "backup/copy_marks.h"
#include "backup/run_report.h"
#include "config/configuracion.h"
#include "e2e/backup_program.h"
#include "scripted_daemon.h"
#include "support/recorded_dialogs.h"
#include "verify/mend_list.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Runs a session against a scripted daemon and records what it signals. The session learns of a
// job's end from a tick(), so a test first ends or forgets jobs on the daemon and then ticks. The
// jobs are numbered from 41 in the order of the accepted copy calls; a refused call uses up no
// number.
class BackupSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        // Without a context object the slot runs directly inside the emitting call, so a signal
        // sent during start(), tick() or interrupt() is recorded by the time that call returns.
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
        // The list is replaced, not added to, so a test sees what the last signal showed.
        QObject::connect(&session, &BackupSession::errorsChanged,
                         [this](const QStringList& shown) { errors = shown; });
    }

    // `started` keeps its default; a test that needs another clock sets it. The two files lie in
    // the test's own folder, so a second run within the same test finds the marks the first one
    // left.
    BackupPlan plan(const QStringList& folders) const {
        BackupPlan plan;
        plan.folders = folders;
        plan.remoteRoot = QStringLiteral("Quorvane:equipo/");
        plan.computer = QStringLiteral("equipo");
        plan.marksFile = files.filePath(QStringLiteral("Quorvane.copias"));
        plan.mendListFile = files.filePath(QStringLiteral("Quorvane.reparar"));
        return plan;
    }

    // Folders that exist, so the walk for special files has something to read.
    QString folder(const QString& name) const {
        QDir(files.path()).mkpath(name);
        return files.filePath(name);
    }

    // Changes one folder's mark and keeps the others in the file. A failed assertion here leaves
    // only this helper, not the test that called it.
    void keepMark(const QString& folder, const QDateTime& mark) const {
        QString problem;
        QString path = plan({}).marksFile;
        CopyMarks marks = readCopyMarks(path, &problem);
        marks[folder] = mark;
        ASSERT_TRUE(writeCopyMarks(path, marks, &problem)) << problem.toStdString();
    }

    // Takes the daemon as an argument for the tests that make one for each case. The bodies keep
    // the order of the recorded requests, so index 0 is the first copy call.
    static std::vector<QByteArray> copyBodies(const ScriptedDaemon& daemon) {
        std::vector<QByteArray> bodies;
        for (const RecordedRequest& request : daemon.requests())
            if (request.target == "/sync/copy")
                bodies.push_back(request.body);
        return bodies;
    }
    std::vector<QByteArray> copyBodies() const { return copyBodies(daemon); }

    // The content of the list file a copy call names.
    static QByteArray namedFiles(const QByteArray& body) {
        // The call carries just the path of the list, so that file must still exist when this
        // reads it, and the body must have the FilesFromRaw filter.
        const auto json = nlohmann::json::parse(body.toStdString());
        return fileBytes(QString::fromStdString(json["_filter"]["FilesFromRaw"][0]));
    }

    // The order of these members matters: the client is made from the daemon, the typed calls from
    // the client and the session from both, and they are destroyed the other way round.
    QTemporaryDir files;
    ScriptedDaemon daemon;
    TRcloneRC rclone = daemon.client();
    DaemonSession calls{rclone};
    BackupSession session{rclone, calls};
    std::vector<RunOutcome> outcomes;
    int progressSignals = 0;
    int daemonsLost = 0;
    // The last lamp told for each job id; a refused folder has no job and is kept under -1. Asking
    // for an id that was not told adds it with the enum's zero value instead of failing.
    std::map<std::int64_t, JobLamp> lamps;
    QStringList captions;
    QStringList errors;
};

TEST_F(BackupSessionTest, TheStatisticsAreResetBeforeTheFirstCopyAndEveryFolderIsSent) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    // Kept in a variable so that the iterators compared below belong to one list.
    const std::vector<QByteArray> targets = daemon.targets();
    const auto reset = std::find(targets.begin(), targets.end(), "/core/stats-reset");
    const auto firstCopy = std::find(targets.begin(), targets.end(), "/sync/copy");
    ASSERT_NE(reset, targets.end()) << "the run counts its own figures only";
    EXPECT_LT(reset, firstCopy);
    // Also backs the comparison above, which a missing copy call would pass, its iterator being
    // the end of the list.
    EXPECT_EQ(daemon.count("/sync/copy"), 2u);
    EXPECT_TRUE(session.inProgress());
    EXPECT_EQ(session.reportLines().value(0), QStringLiteral("Numero de trabajos: 2"));
    EXPECT_EQ(captions.size(), 2);
}

TEST_F(BackupSessionTest, ASecondStartDuringARunChangesNothing) {
    session.start(plan({folder(QStringLiteral("a"))}));
    const QStringList report = session.reportLines();
    // The refusal is a return value, not an exception, and the run in progress keeps its report,
    // its single copy call and its single reset of the statistics.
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

    // Ending the jobs on the daemon tells the session nothing by itself; the next tick asks and
    // closes the run.
    daemon.endAllJobs();
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(session.inProgress());
    EXPECT_EQ(outcomes[0].errors, 0) << outcomes[0].report.toStdString();
    EXPECT_EQ(outcomes[0].jobs, 2);
    EXPECT_FALSE(outcomes[0].report.contains(QStringLiteral("%jobid:")));
    EXPECT_EQ(lamps[41], JobLamp::Good);
    session.tick();
    session.tick();
    EXPECT_EQ(outcomes.size(), 1u) << "a run ends once";
    // One signal from the tick with jobs running and one from the tick that saw them end; the tick
    // before the run and the two after it add none.
    EXPECT_EQ(progressSignals, 2);
}

TEST_F(BackupSessionTest, ARefusedFolderAndAFailedJobAreErrorsAndTheRunGoesOn) {
    const QString refused = folder(QStringLiteral("rechazada"));
    daemon.refusedFolder = refused;
    session.start(plan({folder(QStringLiteral("a")), refused, folder(QStringLiteral("c"))}));
    // The refused folder's call is counted too: the daemon was asked and said no.
    EXPECT_EQ(daemon.count("/sync/copy"), 3u);
    EXPECT_TRUE(session.reportLines().contains(
        QStringLiteral("Error: la copia no se pudo iniciar: directory not found")));
    EXPECT_EQ(lamps[-1], JobLamp::Failed) << "the refused folder's entry";

    // The refused call got no job, so 42 belongs to the third folder.
    daemon.endJob(41);
    daemon.endJob(42, false, "disco lleno");
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    // One for the refused folder and one for the failed job; the copy of folder a ended well.
    EXPECT_EQ(outcomes[0].errors, 2) << outcomes[0].report.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("disco lleno")));
}

// A blank or relative entry once had the daemon copy the folder it runs in (the user's home,
// with the settings and the account's password) to the account.
TEST_F(BackupSessionTest, AnEntryThatIsNoFullPathIsRefusedAndTheOtherFoldersAreSent) {
    const QString kept = folder(QStringLiteral("a"));
    // An empty entry, blanks, a relative name, a home shorthand that a shell would have to expand,
    // and the current folder: none of them begins with "/".
    const QStringList refused{QString(), QStringLiteral("  "), QStringLiteral("Documentos"),
                              QStringLiteral("~/Fotos"), QStringLiteral(".")};
    session.start(plan(QStringList{kept} + refused));
    const std::vector<QByteArray> bodies = copyBodies();
    // One call for six entries: these five are turned away before the daemon is asked, unlike a
    // folder the daemon itself refuses.
    ASSERT_EQ(bodies.size(), 1u);
    // The links option has rclone store a symbolic link as a small text file instead of following
    // it.
    EXPECT_EQ(nlohmann::json::parse(bodies[0].toStdString())["srcFs"],
              (QStringLiteral(":local,links:") + kept).toStdString());
    EXPECT_TRUE(session.reportLines().contains(
        QStringLiteral("Error: la copia no se pudo iniciar: La carpeta «Documentos» de la lista no "
                       "es una ruta completa (que empiece por /): no se copia ni se verifica. "
                       "Quítela y añada la carpeta con «Añadir»")))
        << session.reportLines().join(u'\n').toStdString();

    daemon.endAllJobs();
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    // Each of the five entries counts as an error of its own, although no job was started for
    // them.
    EXPECT_EQ(outcomes[0].errors, static_cast<int>(refused.size()))
        << outcomes[0].report.toStdString();
    QString problem;
    const CopyMarks marks = readCopyMarks(plan({}).marksFile, &problem);
    EXPECT_EQ(marks.count(QStringLiteral("Documentos")), 0u) << "no later run counts it copied";
    EXPECT_EQ(marks.count(kept), 1u) << problem.toStdString();
}

// The list as a start reads it from the file: blank lines bring no folder to the run.
TEST_F(BackupSessionTest, AFolderListWithBlankLinesCopiesTheListedFoldersOnly) {
    const QString listed = folder(QStringLiteral("a"));
    TConfiguracion settings;
    settings.ruta = files.path() + u'/';
    QFile list(settings.folderListPath());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // After the path come an empty line and one of spaces and a tab, so both kinds of blank line
    // are read.
    list.write(QFile::encodeName(listed) + "\r\n\r\n \t \r\n");
    list.close();
    // Must exist before the settings are loaded, to record an error dialog that loading would
    // bring up.
    RecordedDialogs dialogs;
    settings.cargarConfiguracion();
    EXPECT_EQ(settings.carpetas, QStringList{listed});
    // front() is reached only when the check fails, and then the list has an entry: GoogleTest
    // evaluates the message on failure alone.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
    session.start(plan(settings.carpetas));
    const std::vector<QByteArray> bodies = copyBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(bodies[0].toStdString())["srcFs"],
              (QStringLiteral(":local,links:") + listed).toStdString());
}

// Its name places every copy and its version area: a name that reaches into another folder
// (another computer's version area) starts nothing at all.
TEST_F(BackupSessionTest, AComputerNameThatIsNoFolderOfItsOwnStartsNothing) {
    // No name, a path into a version area, the version area itself, a backslash and a line break.
    for (const QString& name :
         {QString(), QStringLiteral("x/.versiones/2026"), QStringLiteral(".versiones"),
          QStringLiteral("PC01\\otro"), QStringLiteral("PC01\nPC02")}) {
        SCOPED_TRACE(name.toStdString());
        BackupPlan refused = plan({folder(QStringLiteral("a"))});
        refused.computer = name;
        // The name is also part of the destination, so the two are changed together.
        refused.remoteRoot = QStringLiteral("Quorvane:") + name + u'/';
        // A bad name throws, while a start during a run returns false. The session must be idle
        // afterwards, or the next name would be turned away for another reason than the one
        // tested.
        EXPECT_THROW(session.start(refused), AppError);
        EXPECT_FALSE(session.inProgress());
    }
    EXPECT_TRUE(daemon.requests().empty()) << "not even the statistics are reset";
}

TEST_F(BackupSessionTest, AJobTheDaemonForgotBeforeItsEndWasSeenMakesNoGoodRun) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    // Both jobs are seen running first, so the session has already had an answer about 42 when it
    // vanishes.
    session.tick();
    daemon.endJob(41);
    daemon.forgetJob(42); // expired while nobody asked: a computer asleep
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    // 41 ended well; 42 has no result to read, and an unknown end counts as an error rather than
    // as a success.
    EXPECT_EQ(outcomes[0].errors, 1) << outcomes[0].report.toStdString();
    EXPECT_TRUE(outcomes[0].report.contains(forgottenJobError));
    // The placeholder of a job without a known result has to be filled in as well.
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
        // On the heap, so that the case "gone" can destroy it in the middle of the run while the
        // client lives on.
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
        // The text stands once for each of the two jobs and once in the list of errors, which
        // shows equal texts a single time although two errors are counted.
        EXPECT_EQ(ended[0].report.count(interruptedCopyError), 3) << "two jobs and the errors";
        // A replaced daemon still answers, so only the one that is gone is signalled as lost.
        EXPECT_EQ(lost, c.gone ? 1 : 0);
    }
}

TEST_F(BackupSessionTest, AnInterruptedRunStopsItsJobsAndEndsAsInterrupted) {
    session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
    session.tick();
    // Ends the run within the call: no tick() follows, and the outcome is there at once.
    session.interrupt();
    EXPECT_EQ(daemon.count("/job/stop"), 2u);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].interrupted);
    // Another text than the one for a lost daemon, counted the same way: two jobs and the list of
    // errors.
    EXPECT_EQ(outcomes[0].report.count(programEndedCopyError), 3);
    session.interrupt();
    EXPECT_EQ(outcomes.size(), 1u) << "nothing runs any more";
}

TEST_F(BackupSessionTest, TheChangedFilesGoByNameAndTheRestBySizeOnceTheyHaveEnded) {
    const QString a = folder(QStringLiteral("a"));
    // With a mark a week old the folder is copied in two calls: first the files changed since
    // then, by name, and afterwards the rest by size.
    keepMark(a, QDateTime::currentDateTime().addDays(-7));
    // Brackets are wildcards in rclone's filter patterns, while a raw list of files takes them as
    // part of the name.
    ASSERT_TRUE(writeTreeFile(a + QStringLiteral("/nuevo [1].txt"), "hoy"));
    session.start(plan({a}));
    ASSERT_EQ(copyBodies().size(), 1u) << session.reportLines().join(u'\n').toStdString();
    // The name is relative to the folder, with one name to a line.
    EXPECT_EQ(namedFiles(copyBodies()[0]), "nuevo [1].txt\n");
    EXPECT_FALSE(copyBodies()[0].contains("MaxAge")) << copyBodies()[0].toStdString();
    session.tick();
    EXPECT_EQ(copyBodies().size(), 1u) << "both calls would replace the same file";
    daemon.endJob(41);
    session.tick();
    EXPECT_EQ(copyBodies().size(), 2u);
    EXPECT_FALSE(copyBodies()[1].contains("FilesFromRaw"));
    // The folder's second call is still running, so the end of the first must not end the run.
    EXPECT_TRUE(outcomes.empty());
    daemon.endJob(42);
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].errors, 0) << outcomes[0].report.toStdString();
}

// A file to send again joins the call of the changed files (never a call of its own that would
// replace the same file), and leaves the list only once a call sent it.
TEST_F(BackupSessionTest, AFileToSendAgainGoesByNameAndLeavesTheListOnlyWhenSent) {
    const struct {
        const char* name;
        bool namedCallSucceeds;
        // Entries still listed after the run. One of the two files no longer exists: a good call
        // clears both entries, a failed one leaves both.
        std::size_t left;
    } cases[] = {{"sent", true, 0u}, {"its call failed", false, 2u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These hide the fixture's members of the same names, so each case has jobs numbered from
        // 41 and a record of requests of its own.
        ScriptedDaemon daemon;
        TRcloneRC rclone = daemon.client();
        DaemonSession calls{rclone};
        BackupSession session{rclone, calls};
        std::optional<RunOutcome> outcome;
        QObject::connect(&session, &BackupSession::ended,
                         [&](const RunOutcome& ended) { outcome = ended; });
        // Another folder for each case, so that the file and the mark of the first do not turn up
        // in the second.
        const QString a = folder(QStringLiteral("a ") + QString::fromUtf8(c.name));
        ASSERT_TRUE(writeTreeFile(a + QStringLiteral("/dañado.txt"), "x"));
        // Aged before the mark is set to now, the file does not count as changed: only the list
        // can bring it into the call.
        ASSERT_TRUE(ageFile(a + QStringLiteral("/dañado.txt")));
        keepMark(a, QDateTime::currentDateTime());
        const FileDifference damaged{a, QStringLiteral("dañado.txt"), DifferenceKind::Content};
        const FileDifference gone{a, QStringLiteral("ya no está.txt"), DifferenceKind::Content};
        QString problem;
        ASSERT_TRUE(writeMendList(plan({}).mendListFile, {damaged, gone}, &problem));
        session.start(plan({a}));
        const std::vector<QByteArray> bodies = copyBodies(daemon);
        ASSERT_EQ(bodies.size(), 1u);
        // The file that is gone is not named, as there is nothing to send for it.
        EXPECT_EQ(namedFiles(bodies[0]), "dañado.txt\n");
        // A damaged copy can have the right size and date, so this call must send the file without
        // going by them.
        EXPECT_TRUE(bodies[0].contains("\"IgnoreTimes\":true"));
        daemon.endJob(41, c.namedCallSucceeds, "no se pudo");
        session.tick();
        // The second call ends well in both cases, so the result of the first alone decides what
        // stays listed.
        daemon.endJob(42);
        session.tick();
        ASSERT_TRUE(outcome);
        std::vector<FileDifference> left;
        ASSERT_TRUE(readMendList(plan({}).mendListFile, left, &problem));
        EXPECT_EQ(left.size(), c.left) << (left.empty() ? "" : left[0].path.toStdString());
    }
}

// A mark is the start of the folder's walk, so a file changed while the run copied goes with the
// next run; a mark later than the run's start (a clock that was ahead) is not trusted.
TEST_F(BackupSessionTest, AFoldersMarkIsTheStartOfItsWalkAndAMarkAheadIsNotTrusted) {
    const QString a = folder(QStringLiteral("a"));
    // A year after the run's start: if it were trusted, no file would count as changed since and
    // none would be named.
    keepMark(a, QDateTime::currentDateTime().addYears(1));
    const QDateTime before = QDateTime::currentDateTime();
    session.start(plan({a}));
    ASSERT_EQ(copyBodies().size(), 1u);
    EXPECT_FALSE(copyBodies()[0].contains("FilesFromRaw")) << "the whole folder";
    EXPECT_TRUE(session.reportLines().join(u'\n').contains(QStringLiteral("fecha posterior")))
        << session.reportLines().join(u'\n').toStdString();
    // Makes `after` clearly later than the walk, even on a coarse clock. The job ends only after
    // that moment, so a mark taken at the end of the run would not pass the last check.
    QThread::msleep(30);
    const QDateTime after = QDateTime::currentDateTime();
    daemon.endJob(41);
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    QString problem;
    const CopyMarks marks = readCopyMarks(plan({}).marksFile, &problem);
    ASSERT_EQ(marks.count(a), 1u);
    EXPECT_GE(marks.at(a), before);
    EXPECT_LT(marks.at(a), after) << "the walk's start, not the run's end";
}

// Once the clock is right again, a run that could not copy the folder must not keep the mark a
// clock an hour ahead left: a run after that hour would trust it and leave out what changed in
// between.
TEST_F(BackupSessionTest, AMarkTakenUnderAClockAheadIsNotKeptByARunThatFailed) {
    const QString a = folder(QStringLiteral("a"));
    const QDateTime now = QDateTime::currentDateTime();
    // Each run makes one copy call for its one folder, so the job to end is the number of calls so
    // far plus 40: 41, 42 and 43. The start set by hand stands for what the clock says at that
    // run.
    const auto runAt = [&](const QDateTime& started, bool good) {
        BackupPlan at = plan({a});
        at.started = started;
        session.start(at);
        daemon.endJob(daemon.count("/sync/copy") + 40, good, "sin conexión");
        session.tick();
    };
    runAt(now.addSecs(3600), true); // the clock an hour ahead
    // The first run's mark now lies an hour after this start. The failed copy brings no new mark,
    // and the old one has to go all the same.
    runAt(now, false);              // the clock right, the account away
    ASSERT_EQ(outcomes.size(), 2u);
    // Two hours on, the mark of the first run would lie in the past and look valid again.
    runAt(now.addSecs(2 * 3600), true);
    const std::vector<QByteArray> bodies = copyBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_FALSE(bodies[2].contains("FilesFromRaw")) << bodies[2].toStdString();
    EXPECT_TRUE(bodies[2].contains("\"IgnoreTimes\":true")) << "every file, whatever its size";
}

TEST_F(BackupSessionTest, EachJobsLampShowsItsOwnResult) {
    // The ids go to buena (41), fallida (42) and olvidada (43); the refused folder between them
    // takes none.
    const QString refused = folder(QStringLiteral("rechazada"));
    daemon.refusedFolder = refused;
    session.start(plan({folder(QStringLiteral("buena")), folder(QStringLiteral("fallida")), refused,
                        folder(QStringLiteral("olvidada"))}));
    session.tick();
    EXPECT_EQ(lamps[41], JobLamp::Running);
    daemon.endJob(41);
    daemon.endJob(42, false, "directory not found");
    daemon.forgetJob(43);
    // A single tick reads the three different ends, so a result given to the wrong job would show
    // in the lamps below.
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(lamps[41], JobLamp::Good);
    EXPECT_EQ(lamps[42], JobLamp::Failed);
    EXPECT_EQ(lamps[-1], JobLamp::Failed) << "refused";
    EXPECT_EQ(lamps[43], JobLamp::Failed) << "forgotten before its end was seen";
}

// Each error the run lists counts: a job that failed before copying (the daemon does not count
// it) beside another folder's error the daemon did count; and one failure the daemon tells both
// as a job's error and as its last error is one error, listed once.
TEST_F(BackupSessionTest, TheErrorCountCountsWhatIsListed) {
    const QByteArray unreadableSub = "failed to open directory sub: permission denied";
    const QByteArray unreadableFile = "failed to open source object: permission denied";
    // The expected count follows the list: 2 for two different texts, 1 for the same text told
    // twice, 1 for the daemon's own error when both jobs ended well.
    const struct {
        const char* name;
        bool firstGood;
        QByteArray firstError;
        QByteArray lastError; // the daemon's, which it counts once
        QStringList listed;
    } cases[] = {
        {"a missing folder and another's unreadable folder",
         false,
         "directory not found",
         unreadableSub,
         {"directory not found", QString::fromUtf8(unreadableSub)}},
        {"a file error told by its job and as the last error",
         false,
         unreadableFile,
         unreadableFile,
         {QString::fromUtf8(unreadableFile)}},
        {"an error of a job that ended well",
         true,
         {},
         unreadableSub,
         {QString::fromUtf8(unreadableSub)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mark left by the case before could split a folder's copy into two calls, where the
        // case counts on one job for each folder.
        QFile::remove(plan({}).marksFile);
        ScriptedDaemon daemon;
        TRcloneRC rclone = daemon.client();
        DaemonSession calls{rclone};
        BackupSession session{rclone, calls};
        std::optional<RunOutcome> outcome;
        QStringList listed;
        StatusLines status;
        QObject::connect(&session, &BackupSession::ended,
                         [&](const RunOutcome& ended) { outcome = ended; });
        QObject::connect(&session, &BackupSession::errorsChanged,
                         [&](const QStringList& shown) { listed = shown; });
        QObject::connect(&session, &BackupSession::statusChanged,
                         [&](const StatusLines& lines) { status = lines; });
        session.start(plan({folder(QStringLiteral("a")), folder(QStringLiteral("b"))}));
        daemon.endJob(41, c.firstGood, c.firstError);
        daemon.endJob(42);
        // One error counted, its text, and 2 seconds of running time. Set before the tick, because
        // that same tick reads the figures and ends the run.
        daemon.setStatistics(1, c.lastError, 2);
        session.tick();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(listed, c.listed);
        const auto count = static_cast<int>(c.listed.size());
        EXPECT_EQ(outcome->errors, count) << outcome->report.toStdString();
        const QString errorsLine =
            QStringLiteral("Errores: %1 Recuperados: No Fatales: No").arg(count);
        EXPECT_EQ(status.errors, errorsLine);
        // The report must hold the very line the last status showed; the lines are compared whole,
        // not as a piece of a longer one.
        EXPECT_TRUE(splitReportLines(outcome->report).contains(errorsLine))
            << outcome->report.toStdString();
    }
}

// "Transcurrido" is the run's time: the daemon's own clock goes on after the run.
TEST_F(BackupSessionTest, TheElapsedTimeStopsWithTheRun) {
    StatusLines status;
    QObject::connect(&session, &BackupSession::statusChanged,
                     [&](const StatusLines& lines) { status = lines; });
    session.start(plan({folder(QStringLiteral("a"))}));
    daemon.setStatistics(0, {}, 5);
    session.tick();
    EXPECT_TRUE(status.totals.contains(QStringLiteral("Transcurrido: 00:00:05")))
        << status.totals.toStdString();
    daemon.endJob(41);
    // The tick that sees the job end still takes the newer figure, so the run's time is 7 seconds
    // and not 5.
    daemon.setStatistics(0, {}, 7);
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    // 95 seconds would read 00:01:35 if the ticks after the end still changed the time.
    daemon.setStatistics(0, {}, 95);
    session.tick();
    session.tick();
    EXPECT_TRUE(status.totals.contains(QStringLiteral("Transcurrido: 00:00:07")))
        << status.totals.toStdString();
}

// What the verifications found cannot be told from a damaged list: the file is kept aside, the
// run says so among its errors, and the next writer starts a list afresh.
TEST_F(BackupSessionTest, ADamagedListOfFilesToSendAgainIsSetAsideAndSaid) {
    const QString listFile = plan({}).mendListFile;
    // JSON that breaks off in the middle of an entry, so no part of the list can be parsed as a
    // whole document.
    const QByteArray damaged = "[{\"carpeta\": \"/a\", \"archivo\": ";
    QFile file(listFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    session.start(plan({folder(QStringLiteral("a"))}));
    daemon.endAllJobs();
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    // The end of the name varies, so the file is looked up by its beginning.
    const QStringList aside =
        QDir(files.path()).entryList({QStringLiteral("Quorvane.reparar.danado-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << aside.join(u' ').toStdString();
    EXPECT_EQ(fileBytes(files.filePath(aside[0])), damaged) << "kept as it was";
    EXPECT_FALSE(QFile::exists(listFile));
    // The copy itself ends well, so the damaged list is the run's only error.
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(files.filePath(aside[0]))) << errors[0].toStdString();
    // The user is told to verify again, since a new verification is what finds the lost entries
    // anew.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("vuelva a verificar")))
        << errors[0].toStdString();
    EXPECT_EQ(outcomes[0].errors, 1) << outcomes[0].report.toStdString();
    EXPECT_TRUE(outcomes[0].report.contains(errors[0]));
}

// The report says what the exclusion left out of each folder; a folder it left nothing out of
// gets no line.
TEST_F(BackupSessionTest, TheReportCountsWhatTheExclusionLeftOut) {
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    // The pattern has no slash, so rclone applies it at every depth: disco.iso, sub/instalar.exe
    // and sub/más/y.iso match, and sub/notas.txt stays, which gives the 3 expected below.
    for (const char* name : {"disco.iso", "sub/instalar.exe", "sub/notas.txt", "sub/más/y.iso"})
        ASSERT_TRUE(writeTreeFile(a + u'/' + QString::fromUtf8(name), "x"));
    ASSERT_TRUE(writeTreeFile(b + QStringLiteral("/solo.txt"), "x"));
    BackupPlan excluding = plan({a, b});
    excluding.exclude = QStringLiteral("*.{iso,exe}");
    session.start(excluding);
    daemon.endAllJobs();
    session.tick();
    ASSERT_EQ(outcomes.size(), 1u);
    const QStringList lines = splitReportLines(outcomes[0].report);
    // Equality with a list of one line also shows that folder b, where nothing matched, has no
    // such line.
    EXPECT_EQ(
        lines.filter(QStringLiteral("Excluidos")),
        QStringList{QStringLiteral("Excluidos por el patrón «*.{iso,exe}»: 3 archivos de ") + a})
        << outcomes[0].report.toStdString();
    const qsizetype excludedAt = lines.indexOf(QRegularExpression(QStringLiteral("^Excluidos")));
    // If the line of folder b were missing, indexOf would give -1 and the comparison would fail
    // rather than pass.
    EXPECT_LT(excludedAt, lines.indexOf(QStringLiteral("2.- Haciendo sync/copy de ") + b))
        << "under its own folder's lines";
}

} // namespace
