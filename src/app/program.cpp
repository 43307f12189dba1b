// The program's life: the start sequence, the half-second tick, the minute check, and the end.
#include "app/program.h"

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
    }
}

void Program::runStartSequence() {
    ticker.start();
    loadSettings();
    Q_EMIT settingsLoaded();
    // The window shows the defaults: why, before anything else is said. Other starts say it
    // where a setting is missing.
    if (options.windowed() && configuracion.loadProblem)
        showError(*configuracion.loadProblem);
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
    daemonLife.connect(place, windowShown && windowShown());
}

ExitStatus Program::runWithoutWindow(const std::function<ExitStatus()>& work) {
    ExitStatus status = ExitStatus::DaemonUnavailable;
    try {
        loadSettings();
        connectDaemon();
        status = work();
    } catch (const AppError& error) {
        writeStandardErrorLine(error.message());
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
    // again: a tick must not start inside another.
    if (tickRunning)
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
        lostDaemonRestarted = false;
        shownTickError.clear();
    } else if (!backupSession.inProgress() && daemonGone()) {
        // Between runs a lost daemon is started again once, quietly: only a failed start is
        // shown, and while the daemon stays gone nothing more is.
        failure = lostDaemonRestarted ? QString() : restartLostDaemon();
        lostDaemonRestarted = true;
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
    if (!options.windowed() || programEnded || backupSession.inProgress() ||
        !configuracion.recuperarPerdidas || configuracion.carpetas.isEmpty() ||
        !history.missedRunDue())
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
