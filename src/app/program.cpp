// The program's life: the start sequence, the half-second tick, the minute check, and the end.
#include "app/program.h"

#include "app/abandoned_runs.h"
#include "common/errors.h"
#include "platform/dialogs.h"
#include "platform/terminal.h"
#include "rc/daemon_control.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

constexpr int tickMs = 500;
// A run's jobs are asked this often whether one has ended: its next step and its end follow at
// once, while the window keeps its half-second repaint.
constexpr int runWatchMs = 100;
constexpr int minuteMs = 60 * 1000;
constexpr qint64 catchUpRetrySeconds = 15 * 60;
constexpr std::chrono::seconds firstRestartPause{30};
constexpr std::chrono::seconds longestRestartPause{5 * 60};

// What the daemon said of a bandwidth it was given; nothing when it took it.
void showUnlessEmpty(const QString& problem) {
    if (!problem.isEmpty())
        showError(problem);
}

} // namespace

void pauseWithEvents() {
    constexpr int pauseMs = 500;
    QEventLoop loop;
    QTimer::singleShot(pauseMs, &loop, &QEventLoop::quit);
    loop.exec();
}

Program::Program(const StartOptions& startOptions)
    : history(configuracion, startOptions.clock), options(startOptions) {
    configuracion.ruta =
        options.filesFolder.isEmpty() ? options.programFolder : options.filesFolder;
    configuracion.rutaPrograma = options.programFolder;
    ticker.setObjectName(QStringLiteral("Timer1"));
    ticker.setInterval(tickMs);
    connect(&ticker, &QTimer::timeout, this, &Program::tick);
    runWatch.setInterval(runWatchMs);
    connect(&runWatch, &QTimer::timeout, this, &Program::watchRun);
    connect(&backupSession, &BackupSession::started, &runWatch, qOverload<>(&QTimer::start));
    connect(&backupSession, &BackupSession::ended, &runWatch, &QTimer::stop);
    minuteTimer.setInterval(minuteMs);
    connect(&minuteTimer, &QTimer::timeout, this, &Program::minuteCheck);
    connectBackupSession();
    connect(this, &Program::restoreEnded, &history, &HistoryKeeper::recordRestore);
    connect(&reportOutbox, &ReportOutbox::noticesFound, this, [](const QStringList& notices) {
        for (const QString& notice : notices)
            showError(notice);
    });
}

Program::~Program() = default;

void Program::start() {
    try {
        runStartSequence();
    } catch (const DaemonUnavailableError& error) {
        failStart(error.message(), ExitStatus::DaemonUnavailable);
    } catch (const AppError& error) {
        failStart(error.message(), ExitStatus::OtherFailure);
    } catch (const std::exception& error) {
        failStart(QString::fromLocal8Bit(error.what()), ExitStatus::OtherFailure);
    }
    if (!options.windowed())
        return;
    // Once the start has run to its end (the window shown, the event loop running), also when
    // a step failed: the history is shown all the same.
    QTimer::singleShot(0, this, [this] {
        if (programEnded)
            return;
        minuteCheck();
        minuteTimer.start();
    });
}

// The settings from the files folder; version.ini stays beside the program. An unreadable
// time is said and the start goes on: every other setting is read, and the time stays at
// midnight until "Guardar" stores one.
void Program::loadSettings() {
    try {
        configuracion.cargarConfiguracion();
    } catch (const ConversionError& error) {
        showError(QStringLiteral("La hora de la copia programada no se puede leer (%1); queda a "
                                 "las 00:00:00 hasta que se guarde otra")
                      .arg(error.message()));
    } catch (const AppError& error) {
        settingsProblem = error.message();
        throw;
    }
    // Settings that cannot be read hold their defaults: nothing runs on them.
    if (configuracion.loadProblem) {
        settingsProblem = *configuracion.loadProblem;
        throw AppError(settingsProblem);
    }
}

void Program::runStartSequence() {
    ticker.start();
    loadSettings();
    Q_EMIT settingsLoaded();
    settleAbandonedRuns();
    connectDaemon();
    applyBandwidth(); // a refused value is shown; the start goes on
    // The run ends the program, with its status; nothing of a normal start follows (the quiet
    // tries of kept reports would compete with the run's own delivery).
    if (options.unattendedBackup()) {
        startBackupRun(options.backupTrigger);
        return;
    }
    if (options.unattendedUpdate()) {
        runUnattendedUpdate();
        return;
    }
    reportOutbox.startQuietRetries(retryPolicyFromEnvironment().quietInterval,
                                   [this] { return reportAddress(); });
    if (configuracion.actAutomaticas)
        checkUpdates(false, [](const UpdateResult& result) {
            if (result.outcome == UpdateOutcome::VersionUnreadable)
                showError(result.error);
        });
}

// Before the daemon is connected: a daemon still copying for a run whose program is gone is
// stopped, not taken over.
void Program::settleAbandonedRuns() {
    // Read apart from the window's history, which is read at its own time.
    RunHistory recorded;
    if (!readRunHistory(configuracion.historyPath(), recorded, nullptr))
        return; // said when the history is read
    for (const QString& message :
         ::settleAbandonedRuns(recorded.underWay, history, configuracion.settingsPath()))
        showError(message);
}

void Program::connectDaemon() {
    DaemonPlace place;
    place.programFolder = configuracion.rutaPrograma;
    place.filesFolder = configuracion.ruta;
    place.settingsFile = configuracion.settingsPath();
    place.exclude = configuracion.exclude;
    place.port = options.daemonPort;
    place.alone = options.alone;
    place.startLimit = options.daemonStartLimit;
    place.timeLimits = options.rcTimeLimits;
    daemonConnected = true;
    daemonLife.connect(place, windowShown && windowShown());
}

ExitStatus Program::runWithoutWindow(const std::function<ExitStatus()>& work) {
    ExitStatus status = ExitStatus::DaemonUnavailable;
    try {
        loadSettings();
        settleAbandonedRuns();
        connectDaemon();
        status = work();
    } catch (const AppError& error) {
        writeStandardErrorLine(error.message());
        if (!settingsProblem.isNull())
            status = ExitStatus::OtherFailure;
    }
    // The daemon is stopped once it is idle, as at the end of every run.
    close();
    return status;
}

// Shown as every error is; an unattended start then ends at once with the status that says
// why, without the close handling, so any daemon stays as it was found and no tick runs.
void Program::failStart(const QString& message, ExitStatus status) {
    showError(message);
    if (options.unattended() && !programEnded)
        endWithoutClosing(status);
    // A window stays: its ticks say nothing more of the same failure, and a daemon that could
    // not be started is tried again after a pause.
    shownTickError = message;
    restartPause = std::chrono::seconds(0);
    restartDue = history.now().addSecs(firstRestartPause.count());
}

void Program::endWithoutClosing(ExitStatus status) {
    exitCode = status;
    closeHandled = true;
    endProgram();
}

void Program::close() {
    if (programEnded)
        return;
    if (!closeHandled) {
        closeHandled = true;
        if (daemonConnected)
            daemonLife.stopWhenIdle();
    }
    endProgram();
}

void Program::closeOnSignal() {
    if (programEnded)
        return;
    closeHandled = true; // the daemon is stopped here, not only when idle
    backupSession.interrupt();
    // A report on its way out ends its try (bounded) so the run's end is handed on now.
    reportOutbox.settle();
    if (daemonConnected)
        daemonLife.stop();
    endProgram();
}

void Program::endProgram() {
    if (programEnded)
        return;
    programEnded = true;
    // No tick after the end: one would start a daemon in place of the one the close stopped.
    ticker.stop();
    runWatch.stop();
    minuteTimer.stop();
    Q_EMIT programEnding();
    QCoreApplication::quit();
}

void Program::tick() {
    // Waits that run the events (a restore's or a verification's pauses) let the timer fire
    // again: a tick must not start inside another. Without settings there is no daemon to ask.
    if (tickRunning || !settingsProblem.isNull())
        return;
    tickRunning = true;
    QString failure;
    try {
        runTick();
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (failure.isNull()) {
        restartPause = std::chrono::seconds(0);
        restartDue = QDateTime();
        shownTickError.clear();
    } else if (!backupSession.inProgress() && daemonGone()) {
        // Between runs a lost daemon is started again, quietly: only a failed start is shown.
        failure = restartLostDaemonWhenDue();
    }
    tickRunning = false;
    // The same error, tick after tick, is shown once until a tick goes well.
    if (failure.isNull() || failure == shownTickError)
        return;
    shownTickError = failure;
    showError(failure);
}

void Program::watchRun() {
    if (tickRunning || !backupSession.inProgress())
        return;
    bool ended = false;
    try {
        ended = backupSession.aRunningStepHasEnded();
    } catch (const std::exception&) {
        return; // the next tick finds out and says what went wrong
    }
    if (ended)
        tick();
}

// The daemon calls of a tick, one at a time: the bandwidth's timetable, the run, the restores.
void Program::runTick() {
    followBandwidthTimetable();
    if (!backupSession.tick())
        return; // the run's daemon was lost: the next tick asks the one that took over
    pollRestoreJobs();
}

bool Program::daemonGone() const {
    try {
        return checkRunDaemon(rclone, 0) == RunDaemon::Gone;
    } catch (const std::exception&) {
        return false; // it answers, if only with an error
    }
}

// At once, then after a failed start again and again, the pause doubling from half a minute to
// five: runs and the catch-up need a daemon. A failure's text, once; a null text otherwise.
QString Program::restartLostDaemonWhenDue() {
    const QDateTime now = history.now();
    if (restartDue.isValid() && now < restartDue)
        return {};
    const QString failure = restartLostDaemon();
    if (failure.isNull()) {
        restartPause = std::chrono::seconds(0);
        restartDue = QDateTime();
        return {};
    }
    restartPause = restartPause.count() == 0 ? firstRestartPause
                                             : std::min(restartPause * 2, longestRestartPause);
    restartDue = now.addSecs(restartPause.count());
    return failure;
}

// A program that stays (not "/Backup") needs a daemon for its next run. What went wrong, or a
// null text.
QString Program::restartLostDaemon() {
    if (options.unattendedBackup())
        return {};
    try {
        daemonLife.start(windowShown && windowShown()); // returns once the daemon answers
        // The limit last given, not an edit that "Guardar" has not taken yet.
        const QString& given = daemonSession.appliedBandwidth();
        showUnlessEmpty(daemonSession.applyBandwidth(
            given.isNull() ? configuracion.bandwidth : given, QDateTime::currentDateTime()));
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

void Program::applyBandwidth() {
    showUnlessEmpty(
        daemonSession.applyBandwidth(configuracion.bandwidth, QDateTime::currentDateTime()));
}

void Program::followBandwidthTimetable() {
    showUnlessEmpty(daemonSession.followBandwidthTimetable(QDateTime::currentDateTime()));
}

void Program::minuteCheck() {
    history.refresh();
    catchUpMissedRun();
}

void Program::catchUpMissedRun() {
    // A catch-up that reached nothing (the account offline at login) is tried again a while
    // later, for as long as the start stays missed.
    if (failedCatchUp && failedCatchUp->secsTo(history.now()) < catchUpRetrySeconds)
        return;
    if (!options.windowed() || !settingsProblem.isNull() || programEnded ||
        backupSession.inProgress() || !configuracion.recuperarPerdidas ||
        configuracion.carpetas.isEmpty() || !history.missedRunDue(failedCatchUp))
        return;
    try {
        // Another start of the program may be running a backup on the same daemon.
        if (!isDaemonIdle(rclone))
            return;
    } catch (const std::exception&) {
        return; // asked again in a minute
    }
    startBackupRun(RunTrigger::CaughtUp);
}
