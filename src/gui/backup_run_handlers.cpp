// A backup run on the window: the launch, the 500 ms monitor tick and the run report's end.
#include "app/version_upkeep.h"
#include "backup/copy_marks.h"
#include "backup/job_poll.h"
#include "backup/launch_request.h"
#include "backup/run_daemon.h"
#include "backup/run_exit.h"
#include "backup/run_report.h"
#include "backup/special_files.h"
#include "backup/version_area.h"
#include "gui/form_principal.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"
#include "rc/daemon_control.h"
#include "stats/stats.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// A job list entry of a folder whose copy never started: no daemon job carries this id.
constexpr std::int64_t noJob = -1;

// Special files named per folder; a folder full of sockets must not bury the report.
constexpr int namedSpecialFiles = 20;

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
    run.started = options.clock ? options.clock() : QDateTime::currentDateTime();
    if (configuracion.conservarVersiones > 0)
        run.versionFolder = versionFolderName(run.started);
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
    daemonSession.resetStatistics();
    run.daemonPid = askDaemonPid(rclone);
    lastError.clear();
    shownErrors.clear();
    MemoErrores->clear();
    statsresultado.clear();
    ownJobIds.clear(); // the jobs of the last run, all finished, are not this run's
    const std::vector<MendRequest> mendCopies = takeMendRequests();
    run.folders = ListBoxCarpetas->count() + static_cast<int>(mendCopies.size());
    statsresultado << reportHeader(run.folders);
    QString marksProblem;
    const CopyMarks marks = readCopyMarks(copyMarksFileIn(configuracion.ruta), &marksProblem);
    if (!marksProblem.isEmpty())
        statsresultado << QStringLiteral("No se pudo leer %1 (%2): se envían todos los archivos.")
                              .arg(copyMarksFileIn(configuracion.ruta), marksProblem);
    MemoNoCopiados->clear();
    LabelNoCopiados->setVisible(false);
    MemoNoCopiados->setVisible(false);
    haciendocopia = true;
    for (int row = 0; row < ListBoxCarpetas->count(); ++row) {
        const QString folder = ListBoxCarpetas->item(row)->text();
        const auto mark = marks.find(folder);
        const std::vector<CopyPass> passes = copyPasses(
            mark == marks.end() ? std::nullopt : std::optional(changesSince(mark->second)));
        FolderCopy copy{folder, QDateTime::currentDateTime(), {}, 0};
        statsresultado << jobLine(row + 1, folder, passes.front())
                       << launchCopy(copy, passes.front());
        if (passes.size() > 1) {
            // The second call waits for the first; with nothing to wait for it starts now.
            statsresultado << jobLine(row + 1, folder, passes.back());
            if (copy.jobIds.empty()) {
                statsresultado << launchCopy(copy, passes.back());
            } else {
                statsresultado << followingJobMarker(row + 1);
                run.followingCopies.push_back({run.folderCopies.size(), passes.back(),
                                               copy.jobIds.back(), followingJobMarker(row + 1)});
            }
        }
        run.folderCopies.push_back(copy);
        nameSpecialFiles(folder);
    }
    int ordinal = ListBoxCarpetas->count();
    for (const MendRequest& mend : mendCopies) {
        const QString label = mendJobLabel(mend.folder);
        statsresultado << jobLine(++ordinal, label) << sendCopy(label, mend.body).reportLine;
    }
}

// One call of a folder's copy; returns its report line: the job's placeholder, or the error
// of a call the daemon refused.
QString TFormPrincipal::launchCopy(FolderCopy& copy, const CopyPass& pass) {
    const CopyCall call = sendCopy(
        jobCaption(copy.folder, pass),
        copyRequestBody(
            copy.folder, remoteDestination(configuracion.destinoremoto, copy.folder),
            configuracion.exclude, pass,
            run.versionFolder.isEmpty()
                ? QString()
                : versionBackupDir(configuracion.destinoremoto, run.versionFolder, copy.folder)));
    if (call.jobId)
        copy.jobIds.push_back(*call.jobId);
    else
        ++copy.refusedCalls;
    return call.reportLine;
}

TFormPrincipal::CopyCall TFormPrincipal::sendCopy(const QString& caption, const QString& body) {
    try {
        const StartedJob job = daemonSession.startCopy(body);
        ownJobIds.insert(job.id);
        addJobEntry(caption, job.id, 0);
        return {job.id, jobPlaceholder(job.idText)};
    } catch (const AppError& error) {
        ++run.refusedJobs;
        addJobEntry(caption, noJob, 1);
        return {std::nullopt, refusedJobLine(daemonErrorText(error))};
    }
}

// Starts the second call of every split copy whose first call has ended (or is no longer
// known); returns whether any call is still to be started or was started now.
bool TFormPrincipal::launchFollowingCopies(const JobPoll& jobs) {
    const auto ended = [&](std::int64_t id) {
        if (!ownJobIds.count(id))
            return true;
        return std::any_of(jobs.states.begin(), jobs.states.end(),
                           [&](const JobState& job) { return job.id == id && job.finished; });
    };
    bool started = false;
    for (auto following = run.followingCopies.begin(); following != run.followingCopies.end();) {
        if (!ended(following->after)) {
            ++following;
            continue;
        }
        replaceMarker(following->marker,
                      launchCopy(run.folderCopies[following->folder], following->pass));
        following = run.followingCopies.erase(following);
        started = true;
    }
    return started || !run.followingCopies.empty();
}

void TFormPrincipal::replaceMarker(const QString& marker, const QString& line) {
    const qsizetype at = statsresultado.indexOf(marker);
    if (at >= 0)
        statsresultado[at] = line;
}

// The daemon passes over pipes, sockets and devices with a line in its log only.
void TFormPrincipal::nameSpecialFiles(const QString& folder) {
    const SpecialFiles found = specialFilesIn(folder, configuracion.exclude, namedSpecialFiles);
    QStringList lines;
    for (const SpecialFile& file : found.named)
        lines << notCopiedLine(folder, file);
    if (found.total > static_cast<int>(found.named.size()))
        lines << moreNotCopiedLine(found.total - static_cast<int>(found.named.size()));
    if (lines.isEmpty())
        return;
    statsresultado << lines;
    MemoNoCopiados->appendPlainText(lines.join(u'\n'));
    LabelNoCopiados->setVisible(true);
    MemoNoCopiados->setVisible(true);
}

// The marks of the folders this run copied, for the next run's split; a mark that cannot be
// kept only makes the next run send more.
void TFormPrincipal::keepCopyMarks() {
    const QString path = copyMarksFileIn(configuracion.ruta);
    QString problem;
    const CopyMarks marks = readCopyMarks(path, &problem);
    QString errorText;
    if (!writeCopyMarks(path, marksAfterRun(marks, run.folderCopies, run.succeededJobs),
                        &errorText))
        statsresultado << QStringLiteral("No se pudo guardar %1 (%2): la próxima copia "
                                         "enviará de nuevo más archivos.")
                              .arg(path, errorText);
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
    // Waits that run the window's events (the report delivery's pauses, the verification
    // after a scheduled run) let the timer fire again: a tick must not start inside another.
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
        if (job.finished && !job.failed)
            run.succeededJobs.insert(job.id);
    }
    const bool copiesToCome = launchFollowingCopies(jobs);
    const bool allFinished = jobs.finished == jobs.listed && !copiesToCome;

    const TStats stats = daemonSession.statistics();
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
    keepCopyMarks();
    statsresultado << statisticsBlock(LEstado1->text(), LEstado2->text(), LEstado3->text(),
                                      shownErrors);
    const bool good = run.errors(stats.errors) == 0 && !run.interrupted;
    // A run told to end has no time for the account; its versions wait for the next good run.
    const VersionUpkeep versions =
        run.interrupted ? VersionUpkeep{}
                        : upkeepVersions(daemonSession, configuracion.equipo, run.versionFolder,
                                         run.started, configuracion.conservarVersiones, good);
    statsresultado << versionReportLines(versions, run.versionFolder,
                                         configuracion.conservarVersiones);
    haciendocopia = false;
    RunOutcome outcome;
    outcome.keptVersions = versions.kept;
    outcome.trigger = run.trigger;
    outcome.started = run.started;
    outcome.ended = QDateTime::currentDateTime();
    outcome.jobs = run.folders;
    outcome.errors = run.errors(stats.errors);
    outcome.bytes = std::max<std::int64_t>(stats.bytes - versions.keptBytes, 0);
    outcome.interrupted = run.interrupted;
    if (outcome.errors == 0 && !outcome.interrupted)
        forgetMendedFiles();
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
    verifyAfterScheduledRun(outcome);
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
    // A second call that never started goes with the first one.
    for (const FollowingCopy& following : run.followingCopies)
        replaceMarker(following.marker, refusedJobLine(error));
    run.followingCopies.clear();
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
            daemonSession.stopJob(id);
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
