// A backup run on the window: the launch, the 500 ms monitor tick and the run report's end.
#include "backup/job_poll.h"
#include "backup/launch_request.h"
#include "backup/run_daemon.h"
#include "backup/run_exit.h"
#include "backup/run_report.h"
#include "gui/form_principal.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "stats/stats.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// A job list entry of a folder whose copy never started: no daemon job carries this id.
constexpr std::int64_t noJob = -1;

} // namespace

void TFormPrincipal::BBackupClick() {
    startBackupRun(RunTrigger::Button);
}

bool TFormPrincipal::startBackupRun(RunTrigger trigger) {
    // An unattended program makes one run and ends with it, also when a start is handed over
    // while that run's report goes out.
    if (options.unattendedBackup() && run.started.isValid()) {
        showInformation(QStringLiteral("La copia programada está terminando; vuelva a "
                                       "intentarlo en unos minutos."));
        return false;
    }
    // A second launch would empty the report of the run in progress.
    if (haciendocopia) {
        showInformation(QStringLiteral("Ya hay una copia en curso."));
        return false;
    }
    if (ListBoxCarpetas->count() == 0) {
        showInformation(QStringLiteral("No hay carpetas para copiar."));
        endUnattendedRun(ExitStatus::NothingToDo);
        return false;
    }
    if (configuracion.url.trimmed().isEmpty()) {
        showError(QStringLiteral("Indique el servidor de la cuenta."));
        endUnattendedRun(ExitStatus::NothingToDo);
        return false;
    }
    run = RunState();
    run.trigger = trigger;
    run.started = QDateTime::currentDateTime();
    try {
        launchBackup();
    } catch (const AppError& error) {
        showError(error.message());
        endUnattendedRun(ExitStatus::DaemonUnavailable);
        return false;
    }
    return haciendocopia;
}

// Throws when the daemon cannot be reached before any job; after that, a folder whose copy
// the daemon refuses gets its error in the report and the launch goes on.
void TFormPrincipal::launchBackup() {
    // The status page and the report count this run only.
    rclone.rc(QStringLiteral("core/stats-reset"), QStringLiteral("{}"));
    run.daemonPid = askDaemonPid(rclone);
    lastError.clear();
    shownErrors.clear();
    MemoErrores->clear();
    statsresultado.clear();
    ownJobIds.clear(); // the jobs of the last run, all finished, are not this run's
    run.folders = ListBoxCarpetas->count();
    statsresultado << reportHeader(run.folders);
    haciendocopia = true;
    for (int row = 0; row < ListBoxCarpetas->count(); ++row) {
        const QString folder = ListBoxCarpetas->item(row)->text();
        statsresultado << jobLine(row + 1, folder);
        try {
            const QString reply = rclone.rcVerbatim(
                QStringLiteral("sync/copy"),
                copyRequestBody(folder, remoteDestination(configuracion.destinoremoto, folder),
                                configuracion.exclude));
            // The parsed reply lives as long as the member taken from it.
            const std::optional<JsonValue> parsed = parseReply(reply);
            const JsonValue& jobid = memberValue(parsed, QStringLiteral("jobid"));
            const std::int64_t id = jsonToInt64(jobid);
            statsresultado << jobPlaceholder(jobid.valueText());
            ownJobIds.insert(id);
            addJobEntry(folder, id, 0);
        } catch (const AppError& error) {
            statsresultado << refusedJobLine(daemonErrorText(error));
            ++run.refusedJobs;
            addJobEntry(folder, noJob, 1);
        }
    }
}

void TFormPrincipal::addJobEntry(const QString& folder, std::int64_t jobId, int image) {
    auto* entry = new QListWidgetItem(ImageList1[image], folder);
    entry->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(jobId));
    LVTrabajos->addItem(entry);
}

void TFormPrincipal::setJobImage(std::int64_t jobId, int image) {
    for (int row = 0; row < LVTrabajos->count(); ++row) {
        QListWidgetItem* entry = LVTrabajos->item(row);
        if (entry->data(Qt::UserRole).toLongLong() == jobId)
            entry->setIcon(ImageList1[image]);
    }
}

void TFormPrincipal::Timer1Timer() {
    // A modal box runs its own event loop: a tick must not start inside another one.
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
    } else if (!haciendocopia && daemonGone()) {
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

bool TFormPrincipal::daemonGone() const {
    try {
        return checkRunDaemon(rclone, 0) == RunDaemon::Gone;
    } catch (const std::exception&) {
        return false; // it answers, if only with an error
    }
}

void TFormPrincipal::runTick() {
    followBandwidthTimetable();
    if (haciendocopia) {
        const RunDaemon daemon = checkRunDaemon(rclone, run.daemonPid);
        if (daemon != RunDaemon::Same) {
            endLostRun(daemon);
            return;
        }
    }
    pollRestoreJobs();
    const JobPoll jobs = pollOwnJobs(rclone, ownJobIds, statsresultado);
    for (const JobState& job : jobs.states) {
        setJobImage(job.id, job.finished ? 1 : 2);
        // The daemon does not count every failed job (one that never started copying) nor
        // show its error as the last one: the status page lists it here.
        if (job.failed && run.failedJobs.insert(job.id).second)
            appendRunError(job.error);
    }
    const bool allFinished = jobs.finished == jobs.listed;

    TStats stats;
    stats.parseJSON(rclone.rc(QStringLiteral("core/stats"), QStringLiteral("{}")));
    showStatistics(stats, jobs.listed);
    MemoTransfiriendo->setPlainText(stats.transferring.join(QLatin1Char('\n')));
    if (stats.lastError != lastError)
        showNewDaemonError(stats.lastError);
    showProgress(stats);

    if (allFinished && haciendocopia)
        endRun(stats);
}

// The errors line adds what the daemon cannot count: refused and lost jobs.
void TFormPrincipal::showStatistics(const TStats& stats, int jobCount) {
    run.lastStats = stats;
    TStats shown = stats;
    shown.errors = run.errors(stats.errors);
    LEstado1->setText(totalsLine(shown, jobCount));
    LEstado2->setText(countsLine(shown));
    LEstado3->setText(errorsLine(shown));
}

// The run is recorded before its report goes out, and handed on (its status included) before
// any message about it: nothing a person has to click holds up its end.
void TFormPrincipal::endRun(const TStats& stats) {
    statsresultado << statisticsBlock(LEstado1->text(), LEstado2->text(), LEstado3->text(),
                                      shownErrors);
    haciendocopia = false;
    RunOutcome outcome;
    outcome.trigger = run.trigger;
    outcome.started = run.started;
    outcome.ended = QDateTime::currentDateTime();
    outcome.jobs = run.folders;
    outcome.errors = run.errors(stats.errors);
    outcome.bytes = stats.bytes;
    outcome.interrupted = run.interrupted;
    outcome.reportDelivered = configuracion.urlnotificaciones.isEmpty();
    outcome.report = reportText(statsresultado);
    QStringList messages{historial->record(outcome)};
    if (!outcome.reportDelivered) {
        // An interrupted run has no time left to try: its report waits for the next start.
        const DeliveryResult delivery =
            run.interrupted ? keepReport(outcome.report) : sendNotification(outcome.report);
        messages << delivery.notices << delivery.error;
        if (delivery.delivered) {
            outcome.reportDelivered = true;
            messages << historial->markDelivered(outcome);
        }
    }
    Q_EMIT runEnded(outcome);
    endUnattendedRun(exitStatusOf(outcome));
    for (const QString& message : messages)
        if (!message.isEmpty())
            showError(message);
}

// Every job not seen finished ends with `error`: its placeholder in the report, its image, and
// the run's errors. Its daemon can no longer tell how it ended.
void TFormPrincipal::failUnfinishedJobs(const QString& error) {
    const std::vector<std::int64_t> lost = replaceUnfinishedJobs(
        statsresultado, interruptedJobResult(run.started, QDateTime::currentDateTime(), error));
    for (const std::int64_t id : lost) {
        setJobImage(id, 1);
        ownJobIds.erase(id);
    }
    run.lostJobs = static_cast<int>(lost.size());
    if (run.lostJobs > 0)
        appendRunError(error);
    showStatistics(run.lastStats, 0);
    MemoTransfiriendo->clear();
}

// The run's daemon stopped or was replaced: its jobs can no longer be asked about, and a new
// daemon's ids would name other calls. Every job not seen finished failed.
void TFormPrincipal::endLostRun(RunDaemon daemon) {
    failUnfinishedJobs(interruptedCopyError);
    endRun(run.lastStats);
    if (daemon != RunDaemon::Gone)
        return;
    if (const QString failure = restartLostDaemon(); !failure.isNull())
        showError(failure);
}

// The program is told to end mid-run (a logout, a shutdown): the jobs are stopped and the run
// ends as interrupted, so it is recorded and its report kept for the next start.
void TFormPrincipal::interruptRun() {
    for (const std::int64_t id : ownJobIds) {
        try {
            rclone.rc(QStringLiteral("job/stop"), QStringLiteral("{\"jobid\":%1}").arg(id));
        } catch (const std::exception&) {
            // A job the daemon no longer runs, or a daemon already gone: stopped all the same.
        }
    }
    run.interrupted = true;
    failUnfinishedJobs(programEndedCopyError);
    endRun(run.lastStats);
}

// A program that stays (not "/Backup") needs a daemon for its next run. What went wrong, or a
// null text.
QString TFormPrincipal::restartLostDaemon() {
    if (options.unattendedBackup())
        return {};
    try {
        startDaemon(); // returns once the daemon answers
        // The limit last given, not an edit that "Guardar" has not taken yet.
        applyBandwidthText(appliedBandwidthText.isNull() ? configuracion.bandwidth
                                                         : appliedBandwidthText);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

void TFormPrincipal::endUnattendedRun(ExitStatus status) {
    if (!options.unattendedBackup())
        return;
    exitCode = status;
    close();
}

void TFormPrincipal::showNewDaemonError(const QString& text) {
    appendRunError(text);
    lastError = text;
}

void TFormPrincipal::appendRunError(const QString& text) {
    shownErrors << text;
    MemoErrores->setPlainText(shownErrors.join(QLatin1Char('\n')));
}
