// The program with no window: its guards before a run, the catch-up of a missed scheduled run,
// and restore jobs, against a loopback daemon that answers on cue; then a scheduled start as
// cron makes it, against the real daemon and a WebDAV account.
#include "app/program.h"

#include "backup/run_history.h"
#include "devtools/loopback_port.h"
#include "e2e/backup_program.h"
#include "platform/system_info.h"
#include "scripted_daemon.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Drives Program in two ways. Most tests build one that is never started, with its client on a
// scripted daemon and its clock fixed at noon, and move it on by calling tick() and minuteCheck()
// themselves; the runEnded signal collects the outcomes. The last test calls start() with a real
// daemon and a WebDAV account, and only runs the event loop until the program ends. Both fixtures
// call ensureApplication() first, because Qt's event processing needs the one application object,
// which is created once and shared by the tests.
void ensureApplication() {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // must outlast this call; locals on the stack would leave it dangling.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // kept for the whole test program
}

// Runs the events until `done` holds or `limitMs` passes.
bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before any event is processed, so one that already holds returns at
    // once. The limit is only looked at between passes, so a slow handler can overrun it.
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // Asked once more, so that a condition met during the last pass counts even if the time ran
    // out.
    return done();
}

const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0));

// A program that is never started: its settings are set here and its client points at the
// scripted daemon, so each step is driven by the test.
class ProgramOnScriptedDaemon : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(files.isValid());
        QDir(files.path()).mkpath(QStringLiteral("a"));
        program = makeProgram(QString());
    }

    // Builds a program with its settings filled in directly instead of read by start(). A test may
    // make several: they share the folder, the scripted daemon and the list of outcomes.
    std::unique_ptr<Program> makeProgram(const QString& firstArgument) {
        StartOptions options;
        options.firstArgument = firstArgument;
        options.programFolder = files.path() + u'/';
        options.clock = [] { return noon; };
        auto made = std::make_unique<Program>(options);
        TConfiguracion& settings = made->configuracion;
        settings.ruta = files.path() + u'/';
        settings.url = QStringLiteral("http://127.0.0.1:9/");
        settings.destinoremoto = QStringLiteral("Quorvane:equipo/");
        settings.equipo = QStringLiteral("equipo");
        settings.carpetas = {files.filePath(QStringLiteral("a"))};
        settings.conservarVersiones = 0;
        // From here on the program's calls go to the scripted daemon, so this has to come before
        // any step that talks to one.
        made->rclone = daemon.client();
        QObject::connect(made.get(), &Program::runEnded,
                         [this](const RunOutcome& outcome) { outcomes.push_back(outcome); });
        return made;
    }

    // Ticks, as the program's clock does, until a run has ended.
    bool tickToEnd() {
        // Waits for one more outcome than there was, so it also works for a second run. Twenty
        // ticks are the limit: a run that never ends gives false instead of hanging the test.
        const std::size_t before = outcomes.size();
        for (int i = 0; i < 20 && outcomes.size() == before; ++i) {
            program->tick();
            QCoreApplication::processEvents();
        }
        return outcomes.size() > before;
    }

    QTemporaryDir files;
    ScriptedDaemon daemon;
    RecordedDialogs dialogs;
    std::vector<RunOutcome> outcomes;
    // Declared last and so destroyed first, while the daemon it calls and the outcomes its signal
    // writes to still exist.
    std::unique_ptr<Program> program;
};

TEST_F(ProgramOnScriptedDaemon, ASecondStartDuringARunIsRefusedWithItsMessageAndSendsNothing) {
    ASSERT_TRUE(program->startBackupRun(RunTrigger::Button));
    EXPECT_FALSE(program->startBackupRun(RunTrigger::Button));
    EXPECT_EQ(dialogs.information,
              std::vector<QString>{QStringLiteral("Ya hay una copia en curso.")});
    // The settings list one folder, so one copy is right. The single statistics reset shows that
    // the refused start did not clear the figures of the run in progress.
    EXPECT_EQ(daemon.count("/sync/copy"), 1u);
    EXPECT_EQ(daemon.count("/core/stats-reset"), 1u);

    // This only changes what the daemon will answer; the program learns that its jobs ended when
    // it next ticks.
    daemon.endAllJobs();
    ASSERT_TRUE(tickToEnd());
    EXPECT_TRUE(program->startBackupRun(RunTrigger::Button)) << "the next run starts once it ended";
}

TEST_F(ProgramOnScriptedDaemon, AScheduledStartWithNothingToCopySaysWhyAndEndsWithItsStatus) {
    // Each row leaves out one thing a copy needs and names the message expected for it. A server
    // made only of spaces counts as none.
    const struct {
        const char* name;
        QStringList folders;
        QString server;
        QString information;
        QString error;
    } cases[] = {
        {"no folders",
         {},
         QStringLiteral("http://127.0.0.1:9/"),
         QStringLiteral("No hay carpetas para copiar."),
         QString()},
        {"no server",
         {files.filePath(QStringLiteral("a"))},
         QStringLiteral("  "),
         QString(),
         QStringLiteral("Indique el servidor de la cuenta.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded messages belong to the fixture, so those of the previous row must go before
        // they are compared.
        dialogs.information.clear();
        dialogs.errors.clear();
        // A scheduled program ends when it finds nothing to do, so each row needs a new one.
        const std::unique_ptr<Program> scheduled = makeProgram(QStringLiteral("/Backup"));
        scheduled->configuracion.carpetas = c.folders;
        scheduled->configuracion.url = c.server;
        EXPECT_FALSE(scheduled->startBackupRun(RunTrigger::Scheduled));
        EXPECT_TRUE(scheduled->ended());
        EXPECT_EQ(scheduled->exitStatus(), ExitStatus::NothingToDo);
        EXPECT_EQ(dialogs.information.empty(), c.information.isEmpty());
        if (!c.information.isEmpty()) {
            EXPECT_EQ(dialogs.information.front(), c.information);
        }
        if (!c.error.isEmpty()) {
            EXPECT_EQ(dialogs.errors, std::vector<QString>{c.error});
        }
    }
    EXPECT_EQ(daemon.count("/sync/copy"), 0u);
}

TEST_F(ProgramOnScriptedDaemon, AMissedScheduledRunIsCaughtUpOnceAndNotAgainOnceItEnded) {
    // Every day at 03:00; the last run started two days ago.
    program->configuracion.diasBackup = 1u << 7;
    // The hour is kept as a fraction of the day: 3.0 / 24 is 0.125, which is 03:00.
    program->configuracion.horaBackups = 3.0 / 24;
    program->configuracion.recuperarPerdidas = true;
    // With the last run at noon on the 14th and the clock at noon on the 16th, the 03:00 starts of
    // both the 15th and the 16th were missed. They are still made up for by a single run.
    RunOutcome old;
    old.trigger = RunTrigger::Scheduled;
    old.started = noon.addDays(-2);
    old.ended = old.started.addSecs(60);
    old.jobs = 1;
    old.reportDelivered = true;
    old.report = QStringLiteral("antigua\r\n");
    // The old run must be in the file before the first minuteCheck(), which has to compare the
    // timetable with it.
    ASSERT_TRUE(appendRunHistory(program->configuracion.historyPath(), old, nullptr));

    program->minuteCheck();
    EXPECT_TRUE(program->backupInProgress());
    program->minuteCheck();
    EXPECT_EQ(daemon.count("/sync/copy"), 1u) << "a run in progress is not started again";
    EXPECT_TRUE(dialogs.information.empty()) << "nor told every minute that it runs";

    daemon.endAllJobs();
    ASSERT_TRUE(tickToEnd());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().trigger, RunTrigger::CaughtUp);
    // The run just ended is later than today's 03:00, so these checks find no start still owed.
    program->minuteCheck();
    program->minuteCheck();
    EXPECT_FALSE(program->backupInProgress());
    EXPECT_EQ(daemon.count("/sync/copy"), 1u) << "the missed start was made up for";
    // The old run and the caught-up one: the latter was recorded once.
    EXPECT_EQ(program->history.runs().size(), 2u);
}

TEST_F(ProgramOnScriptedDaemon, AMissedRunIsLeftToTheWindowedProgram) {
    // The same two-day gap as in the test before, but in a program started with an argument. It
    // must leave the missed run alone, even with the recovery setting on.
    const std::unique_ptr<Program> scheduled = makeProgram(QStringLiteral("/Actualiza"));
    scheduled->configuracion.diasBackup = 1u << 7;
    scheduled->configuracion.recuperarPerdidas = true;
    RunOutcome old;
    old.trigger = RunTrigger::Scheduled;
    old.started = noon.addDays(-2);
    old.ended = old.started.addSecs(60);
    ASSERT_TRUE(appendRunHistory(scheduled->configuracion.historyPath(), old, nullptr));
    scheduled->minuteCheck();
    EXPECT_FALSE(scheduled->backupInProgress());
    EXPECT_EQ(daemon.count("/sync/copy"), 0u);
}

TEST_F(ProgramOnScriptedDaemon, ARestoreJobIsWatchedToItsEndAndRecorded) {
    // Both signals are collected from before the job is tracked, so no early change of lamp or
    // line is missed.
    std::vector<std::pair<std::int64_t, JobLamp>> lamps;
    QStringList lines;
    QObject::connect(program.get(), &Program::restoreJobLampChanged,
                     [&](std::int64_t id, JobLamp lamp) { lamps.emplace_back(id, lamp); });
    QObject::connect(program.get(), &Program::restoreLine,
                     [&](const QString& line) { lines << line; });
    // A job the daemon runs: the scripted daemon numbers its jobs from 41.
    program->rclone.rc(QStringLiteral("sync/copy"), QStringLiteral("{}"));
    // The job must already exist in the daemon under this number, since tick() asks about it.
    program->trackRestoreJob(41, QStringLiteral("equipo/a"));
    program->tick();
    EXPECT_EQ(lamps.back(), std::make_pair(std::int64_t{41}, JobLamp::Running));
    EXPECT_TRUE(lines.isEmpty());

    // The job ends as failed, with this text as its error; nothing reaches the program until the
    // tick that follows.
    daemon.endJob(41, false, "directory not found");
    program->tick();
    EXPECT_EQ(lamps.back(), std::make_pair(std::int64_t{41}, JobLamp::Failed));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("directory not found")))
        << lines.front().toStdString();
    ASSERT_FALSE(program->history.runs().empty());
    // Restore jobs go into the same history as backups, told apart by their trigger, and the
    // failed job counts as one error.
    EXPECT_EQ(program->history.runs().front().trigger, RunTrigger::Restore);
    EXPECT_EQ(program->history.runs().front().errors, 1);
    // If the job were still tracked, this tick would report its failure a second time.
    program->tick();
    EXPECT_EQ(lines.size(), 1) << "an ended restore job is forgotten";
}

// A scheduled start as cron makes it: the real daemon, a WebDAV account, the program's own
// half-second clock, and no window anywhere (this test program links none).
class ScheduledProgramOnAccount : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
    }
    // The program goes first, so that nothing is using the daemon when it is stopped. The second
    // step matters when a failed assertion leaves the test early with a daemon still running.
    void TearDown() override {
        program.reset();
        stopDaemonsOf(folder);
    }

    QTemporaryDir source;
    WebDavServer account{accountUser, accountPassword};
    TemporaryProgramFolder folder;
    RecordedDialogs dialogs;
    std::unique_ptr<Program> program;
};

TEST_F(ScheduledProgramOnAccount, CopiesEveryFolderGivesTheBandwidthAndEndsWithItsStatus) {
    // A file at the top and another in a subfolder, so the copy has to keep the structure as well
    // as the contents.
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), "una carta"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/sub/datos.bin"), randomBytes(30000)));
    // The account and the bandwidth go in through the settings file, because this program reads
    // its settings itself in start().
    folder.writeFile(QStringLiteral("Quorvane.conf"),
                     accountSettings(account, QString()) + "bandwidth = 4M\n");
    folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({documents}));

    StartOptions options;
    options.firstArgument = QStringLiteral("/Backup");
    options.programFolder = folder.path();
    options.daemonPort = freeLoopbackPort();
    program = std::make_unique<Program>(options);
    program->start();
    // The run must already be under way when start() returns. If it is not, the first error shown
    // is printed as the likely reason.
    ASSERT_TRUE(program->backupInProgress())
        << (dialogs.errors.empty() ? std::string() : dialogs.errors.front().toStdString());
    // Called without a rate, core/bwlimit changes nothing and reports the current limit. The 4M of
    // the settings should read back as 4 * 1024 * 1024 = 4194304 bytes per second.
    const QJsonObject limit =
        QJsonDocument::fromJson(
            program->rclone.rc(QStringLiteral("core/bwlimit"), QStringLiteral("{}")).toUtf8())
            .object();
    EXPECT_EQ(limit.value(QStringLiteral("bytesPerSecond")).toInteger(), 4 * 1024 * 1024)
        << "the start gives the daemon the settings' bandwidth";

    // Nothing calls tick() here: the program's own timer has to follow the jobs and end the run
    // while events are processed.
    ASSERT_TRUE(runEventsUntil([this] { return program->ended(); }, 120000))
        << "the run did not end by itself";
    EXPECT_EQ(program->exitStatus(), ExitStatus::Good);
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
    // Read back from the file and not from the program's memory, to prove that the run was really
    // written.
    RunHistory history;
    ASSERT_TRUE(readRunHistory(program->configuracion.historyPath(), history, nullptr));
    ASSERT_EQ(history.runs.size(), 1u);
    EXPECT_EQ(history.runs.front().trigger, RunTrigger::Scheduled);
    EXPECT_EQ(history.runs.front().errors, 0);
    // The daemon is a separate process and may take a moment to exit after the program has ended,
    // hence the wait of up to ten seconds.
    EXPECT_TRUE(waitUntil([this] { return daemonsOf(folder).empty(); }, 10000))
        << "the idle daemon stops with the program";
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

} // namespace
