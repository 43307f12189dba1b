#include "app/backup_session.h"

#include "app/version_upkeep.h"

#include "backup/copy_marks.h"
#include "backup/launch_request.h"
#include "backup/run_manifest.h"
#include "backup/run_report.h"
#include "backup/special_files.h"
#include "backup/unreachable_account.h"
#include "backup/version_area.h"
#include "common/errors.h"
#include "config/computer_name.h"
#include "config/folder_list.h"
#include "rc/daemon_control.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// A job list entry of a call that never started: no daemon job carries this id.
constexpr std::int64_t noJob = -1;

// Special files named per folder; a folder full of sockets must not bury the report.
constexpr int namedSpecialFiles = 20;

} // namespace

BackupSession::BackupSession(const TRcloneRC& rclone, const DaemonSession& daemon, QObject* parent)
    : QObject(parent), rclone(rclone), daemon(daemon) {}

bool BackupSession::start(const BackupPlan& newPlan) {
    if (running)
        return false;
    // The name places every copy and the version area this run keeps and prunes.
    if (const std::optional<QString> problem = computerNameProblem(newPlan.computer))
        throw AppError(*problem);
    plan = newPlan;
    run = RunState();
    run.trigger = plan.trigger;
    run.started = plan.started.isValid() ? plan.started : QDateTime::currentDateTime();
    if (plan.keepVersionsDays > 0)
        run.versionFolder = versionFolderName(run.started);
    // The status page and the report count this run only.
    daemon.resetStatistics();
    run.daemonPid = askDaemonPid(rclone);
    lastDaemonError.clear();
    lastErrorsUnmatched.clear();
    jobErrorsUnmatched.clear();
    errors.clear();
    report.clear();
    preamble.clear();
    steps.clear();
    folders.clear();
    ownJobIds.clear(); // the jobs of the last run, all finished, are not this run's
    lists = std::make_unique<QTemporaryDir>();
    sinceStart.start();
    daemonGone = false;
    Q_EMIT started();
    run.folders = static_cast<int>(plan.folders.size());
    const std::vector<FileDifference> toResend = takeResendList();
    lastRecord = plan.manifestFile.isEmpty() ? std::nullopt : readManifestFile(plan.manifestFile);
    QString marksProblem;
    const CopyMarks marks = readCopyMarks(plan.marksFile, &marksProblem);
    if (!marksProblem.isEmpty())
        preamble << QStringLiteral("No se pudo leer %1 (%2): se envían todos los archivos.")
                        .arg(plan.marksFile, marksProblem);
    for (std::size_t row = 0; row < static_cast<std::size_t>(plan.folders.size()); ++row) {
        const auto mark = marks.find(plan.folders[row]);
        const std::optional<QDateTime> kept =
            mark == marks.end() ? std::nullopt : std::optional(mark->second);
        const std::optional<QDateTime> trusted = trustedMark(kept, run.started);
        if (kept && !trusted)
            preamble << QStringLiteral("La última copia de %1 tiene una fecha posterior a esta "
                                       "(%2): se envía la carpeta entera.")
                            .arg(plan.folders[row], kept->toLocalTime().toString(Qt::ISODate));
        planFolder(row, trusted, toResend,
                   lastRecord ? recordedEntries(*lastRecord, plan.folders[row]) : nullptr);
        // The daemon works on this folder while the next one is walked.
        startReadySteps();
    }
    running = true;
    return true;
}

// One walk of the folder, then its calls: the whole folder when it has no good copy yet;
// otherwise the files changed since (and those to send again) by name, then the rest by size.
void BackupSession::planFolder(std::size_t row, const std::optional<QDateTime>& mark,
                               const std::vector<FileDifference>& toResend,
                               const std::vector<ScannedEntry>* recorded) {
    const QString& folder = plan.folders[static_cast<qsizetype>(row)];
    FolderRun folderRun;
    folderRun.walkStarted = runClockNow();
    // A blank or relative entry would have the daemon copy the folder it runs in: it is
    // neither walked nor sent, and its one call is refused with the reason.
    if (const std::optional<QString> problem = folderEntryProblem(folder)) {
        RunStep step;
        step.folder = row;
        step.caption = jobCaption(folder, {});
        step.jobLine = jobLine(static_cast<int>(row) + 1, folder);
        refuseStep(steps.emplace_back(std::move(step)), *problem);
        folders.push_back(std::move(folderRun));
        return;
    }
    folderRun.scan = scanFolder(folder, plan.exclude, namedSpecialFiles);
    const FolderScan& scan = folderRun.scan;
    QStringList leftOut;
    for (const QString& path : scan.unreadable)
        leftOut << exactFileRule(path);
    for (const QString& path : scan.badNames)
        leftOut << exactFileRule(path) << exactFileRule(path) + QStringLiteral("/**");
    const QString destination = remoteDestination(plan.remoteRoot, folder);
    const QString backupDir = runBackupDir(folder);
    const int ordinal = static_cast<int>(row) + 1;
    auto addStep = [&](const CopyPass& pass, int named, std::optional<std::size_t> after) {
        RunStep step;
        step.folder = row;
        step.after = after;
        step.caption = jobCaption(folder, pass, named);
        step.jobLine = jobLine(ordinal, folder, pass, named);
        step.body = copyRequestBody(folder, destination, plan.exclude, pass, backupDir);
        step.sendsResent = pass.files != CopyPass::Files::BySize;
        steps.push_back(std::move(step));
        return steps.size() - 1;
    };
    QSet<QString> present;
    for (const ScannedEntry& entry : scan.entries)
        present.insert(listedName(entry));
    // A file no longer there is not sent, and leaves the list with the call that would have.
    for (const FileDifference& file : toResend)
        if (file.folder == folder)
            folderRun.resent.push_back(file);
    if (!mark) {
        addStep({CopyPass::Files::All, {}, leftOut}, 0, std::nullopt);
    } else {
        QStringList named = changedFiles(scan.entries, changesSince(*mark), recorded);
        for (const FileDifference& file : folderRun.resent)
            if (present.contains(file.path) && !named.contains(file.path))
                named << file.path;
        std::optional<std::size_t> namedStep;
        if (!named.isEmpty())
            namedStep = addStep({CopyPass::Files::Named, listFile(row, named), {}},
                                static_cast<int>(named.size()), std::nullopt);
        addStep({CopyPass::Files::BySize, {}, leftOut}, 0, namedStep);
    }
    folderRun.notes = notesOf(folder, scan);
    folderRun.excluded = excludedLine(folder, plan.exclude, scan);
    if (!folderRun.notes.isEmpty())
        Q_EMIT notCopied(folderRun.notes);
    folders.push_back(std::move(folderRun));
}

// The daemon reads the list when the call starts; it stays until the next run.
QString BackupSession::listFile(std::size_t row, const QStringList& names) {
    const QString path = lists->filePath(QStringLiteral("carpeta-%1.txt").arg(row + 1));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write((names.join(u'\n') + u'\n').toUtf8());
    return path;
}

QStringList BackupSession::notesOf(const QString& folder, const FolderScan& scan) const {
    QStringList lines;
    for (const SpecialFile& file : scan.special.named)
        lines << notCopiedLine(folder, file);
    if (scan.special.total > static_cast<int>(scan.special.named.size()))
        lines << moreNotCopiedLine(scan.special.total -
                                   static_cast<int>(scan.special.named.size()));
    for (const QString& path : scan.unreadable)
        lines << QStringLiteral("No copiado: %1/%2 (no se puede leer): se intentará de nuevo en "
                                "la próxima copia")
                     .arg(folder, path);
    for (const QString& path : scan.badNames)
        lines << QStringLiteral("No copiado: %1/%2 (el nombre no es texto UTF-8 válido): "
                                "cámbielo para que se copie")
                     .arg(folder, path);
    return lines;
}

QString BackupSession::runBackupDir(const QString& folder) const {
    return run.versionFolder.isEmpty()
               ? QString()
               : versionBackupDir(plan.remoteRoot, run.versionFolder, folder);
}

void BackupSession::startReadySteps() {
    for (const std::size_t i : nextMove(steps).start)
        sendStep(steps[i]);
}

void BackupSession::sendStep(RunStep& step) {
    try {
        const StartedJob job = daemon.startCopy(step.body);
        step.state = StepState::Running;
        step.jobId = job.id;
        ownJobIds.insert(job.id);
        Q_EMIT jobAdded(step.caption, job.id, JobLamp::Waiting);
    } catch (const AppError& error) {
        refuseStep(step, daemonErrorText(error));
    }
}

void BackupSession::refuseStep(RunStep& step, const QString& reason) {
    step.state = StepState::Refused;
    step.result = QStringList{refusedJobLine(reason)};
    ++run.refusedJobs;
    Q_EMIT jobAdded(step.caption, noJob, JobLamp::Failed);
}

// The jobs' states into the steps; a running step whose job the daemon no longer lists was
// forgotten before its end was seen, and may have failed.
void BackupSession::takeJobStates(const JobPoll& jobs) {
    for (const JobState& job : jobs.states) {
        Q_EMIT jobLampChanged(job.id, !job.finished ? JobLamp::Running
                                      : job.failed  ? JobLamp::Failed
                                                    : JobLamp::Good);
        // The daemon does not count every failed job (one that never started copying) nor
        // show its error as the last one: the status page lists it here.
        if (job.failed && run.failedJobs.insert(job.id).second)
            listDaemonError(job.error, true);
        if (job.finished && !job.failed)
            run.succeededJobs.insert(job.id);
        QString result = job.result;
        if (const std::optional<QString> unreachable =
                unreachableAccountLine(job.error, plan.accountAddress))
            result.replace(job.error, *unreachable);
        for (RunStep& step : steps)
            if (step.jobId == job.id && step.state == StepState::Running && job.finished) {
                step.state = job.failed ? StepState::Failed : StepState::Good;
                step.result = splitReportLines(result);
            }
    }
    if (!running)
        return;
    int forgotten = 0;
    for (RunStep& step : steps)
        if (step.state == StepState::Running && !ownJobIds.count(step.jobId)) {
            step.state = StepState::Lost;
            step.result = splitReportLines(
                interruptedJobResult(run.started, QDateTime::currentDateTime(), forgottenJobError));
            Q_EMIT jobLampChanged(step.jobId, JobLamp::Failed);
            ++forgotten;
        }
    run.lostJobs += forgotten;
    if (forgotten > 0)
        appendError(forgottenJobError);
}

// The marks of the folders this run copied, for the next run's split; a mark that cannot be
// kept only makes the next run send more. A folder's mark is the start of its walk: a change
// made while it was copied is newer than that, and goes with the next run.
void BackupSession::keepCopyMarks() {
    std::vector<FolderCopy> copies;
    for (std::size_t row = 0; row < folders.size(); ++row) {
        FolderCopy copy{plan.folders[static_cast<qsizetype>(row)], folders[row].walkStarted, {}, 0};
        for (const RunStep& step : steps)
            if (step.folder == row) {
                if (step.jobId != -1)
                    copy.jobIds.push_back(step.jobId);
                else
                    ++copy.refusedCalls;
            }
        copies.push_back(copy);
    }
    QString problem;
    const CopyMarks marks = readCopyMarks(plan.marksFile, &problem);
    QString errorText;
    if (!writeCopyMarks(plan.marksFile,
                        marksAfterRun(marks, copies, run.succeededJobs, run.started), &errorText))
        report << QStringLiteral("No se pudo guardar %1 (%2): la próxima copia "
                                 "enviará de nuevo más archivos.")
                      .arg(plan.marksFile, errorText);
}

std::vector<FileDifference> BackupSession::takeResendList() {
    std::vector<FileDifference> files;
    QString notice;
    QString reason;
    if (!takeMendList(plan.mendListFile, files, &notice, &reason)) {
        listRunProblem(QStringLiteral("No se puede leer la lista de archivos a copiar de nuevo "
                                      "(%1): %2")
                           .arg(plan.mendListFile, reason));
        return {};
    }
    // What the verifications found will not be sent: the run did not do all it had to.
    if (!notice.isEmpty())
        listRunProblem(notice);
    return files;
}

// Each file a good call sent is forgotten, whatever else went wrong in the run; a file that
// could not be read joins the list, so the next runs try it by name until it is sent.
void BackupSession::updateResendList() {
    std::vector<FileDifference> sent;
    std::vector<FileDifference> added;
    for (std::size_t row = 0; row < folders.size(); ++row) {
        const QString& folder = plan.folders[static_cast<qsizetype>(row)];
        const bool namedGood = std::any_of(steps.begin(), steps.end(), [&](const RunStep& step) {
            return step.folder == row && step.sendsResent && step.state == StepState::Good;
        });
        if (namedGood)
            sent.insert(sent.end(), folders[row].resent.begin(), folders[row].resent.end());
        for (const QString& path : folders[row].scan.unreadable)
            added.push_back({folder, path, DifferenceKind::Missing});
    }
    QString reason;
    if ((!sent.empty() || !added.empty()) &&
        !updateMendList(plan.mendListFile, sent, added, &reason))
        listRunProblem(QStringLiteral("No se ha podido actualizar la lista de archivos a copiar "
                                      "de nuevo: ") +
                       reason);
}

bool BackupSession::aRunningStepHasEnded() const {
    return std::any_of(steps.begin(), steps.end(), [this](const RunStep& step) {
        return step.state == StepState::Running && jobHasEnded(rclone, QString::number(step.jobId));
    });
}

bool BackupSession::tick() {
    if (running) {
        const RunDaemon runDaemon = checkRunDaemon(rclone, run.daemonPid);
        if (runDaemon != RunDaemon::Same) {
            endLostRun(runDaemon);
            return false;
        }
    }
    const JobPoll jobs = pollOwnJobs(rclone, ownJobIds);
    takeJobStates(jobs);
    if (running)
        startReadySteps();
    const bool over = running && nextMove(steps).over;

    const TStats stats = daemon.statistics();
    if (stats.lastError != lastDaemonError) {
        lastDaemonError = stats.lastError;
        listDaemonError(stats.lastError, false);
    }
    showStatistics(stats, jobs.listed);
    Q_EMIT transferringChanged(stats.transferring);
    if (!running)
        return true;
    Q_EMIT progressed(stats);
    if (over)
        endRun(stats);
    return true;
}

// The errors line adds what the daemon cannot count: refused and lost jobs.
void BackupSession::showStatistics(const TStats& stats, int jobCount) {
    run.lastStats = stats;
    TStats shown = stats;
    shown.errors = run.errors(stats.errors);
    // The daemon's clock runs on between runs: the time shown is the last run's.
    if (!running)
        shown.elapsedTime = endedElapsed;
    status = {totalsLine(shown, jobCount), countsLine(shown), errorsLine(shown)};
    Q_EMIT statusChanged(status);
}

void BackupSession::appendError(const QString& text) {
    errors << text;
    Q_EMIT errorsChanged(errors);
}

void BackupSession::listDaemonError(const QString& text, bool byJob) {
    if (text.isEmpty())
        return;
    if (const std::optional<QString> unreachable =
            unreachableAccountLine(text, plan.accountAddress)) {
        run.accountUnreachable = true;
        if (!plan.daemonLog.isEmpty())
            keepInDaemonLog(plan.daemonLog, text);
        if (!errors.contains(*unreachable)) {
            ++run.listedDaemonErrors;
            appendError(*unreachable);
        }
        return;
    }
    if ((byJob ? lastErrorsUnmatched : jobErrorsUnmatched).removeOne(text))
        return; // the same failure, listed when it was told the other way
    (byJob ? jobErrorsUnmatched : lastErrorsUnmatched) << text;
    ++run.listedDaemonErrors;
    appendError(text);
}

void BackupSession::listRunProblem(const QString& text) {
    ++run.runProblems;
    appendError(text);
}

// The count after what the run's end added to the list.
void BackupSession::showErrorCount() {
    TStats shown = run.lastStats;
    shown.errors = run.errors(run.lastStats.errors);
    status.errors = errorsLine(shown);
    Q_EMIT statusChanged(status);
}

QStringList BackupSession::composeReport() const {
    QStringList lines{reportHeader(run.folders)};
    lines << preamble;
    for (std::size_t row = 0; row < folders.size(); ++row) {
        lines << stepLines(steps, row) << folders[row].notes;
        if (!folders[row].excluded.isEmpty())
            lines << folders[row].excluded;
    }
    return lines;
}

// The run's own clock: its start, as its owner's clock gave it, and the time gone since.
QDateTime BackupSession::runClockNow() const {
    return run.started.addMSecs(sinceStart.elapsed());
}

// The record of what each folder held, kept here and on the account beside the run's version
// folder; its problems for the report.
QStringList BackupSession::recordManifest() {
    std::vector<FolderRecord> fresh;
    for (std::size_t row = 0; row < folders.size(); ++row)
        if (folderSteps(steps, row) == FolderSteps::Good)
            fresh.push_back({plan.folders[static_cast<qsizetype>(row)], run.started,
                             folders[row].scan.entries});
    if (fresh.empty())
        return {};
    // Kept here all the same: the next run's record carries it to the account.
    const RunManifest manifest = manifestAfterRun(lastRecord, run.started, std::move(fresh));
    QString errorText;
    const QString name = manifestName(run.started);
    if (!writeManifestFile(lists->filePath(name), manifest, &errorText) ||
        (!plan.manifestFile.isEmpty() &&
         !writeManifestFile(plan.manifestFile, manifest, &errorText)))
        return {QStringLiteral("No se pudo guardar la lista del contenido de las carpetas: ") +
                errorText};
    if (daemonGone)
        return {};
    try {
        daemon.uploadFile(lists->path(), name, versionAreaPath(plan.computer) + u'/' + name);
    } catch (const AppError& error) {
        return {QStringLiteral("No se pudo guardar en la cuenta la lista del contenido de las "
                               "carpetas: ") +
                error.message()};
    }
    return {};
}

void BackupSession::endRun(const TStats& stats) {
    report = composeReport();
    keepCopyMarks();
    updateResendList();
    // A run told to end has no time for the account; its record and versions wait.
    if (!run.interrupted)
        for (const QString& problem : recordManifest())
            listRunProblem(problem);
    showErrorCount();
    report << statisticsBlock(status.totals, status.counts, status.errors, errors);
    const bool good = run.errors(stats.errors) == 0 && !run.interrupted;
    // An account the run could not reach has nothing to count or remove now.
    const VersionUpkeep versions =
        run.interrupted || run.accountUnreachable
            ? VersionUpkeep{}
            : upkeepVersions(daemon, plan.computer, run.versionFolder, run.started, runClockNow(),
                             plan.keepVersionsDays, good);
    report << versionReportLines(versions, run.versionFolder, plan.keepVersionsDays);
    running = false;
    endedElapsed = stats.elapsedTime;
    RunOutcome outcome;
    outcome.keptVersions = versions.kept;
    outcome.restorableSince = versions.restorableSince;
    outcome.versionBytes = versions.areaBytes;
    outcome.trigger = run.trigger;
    outcome.started = run.started;
    outcome.ended = QDateTime::currentDateTime();
    outcome.jobs = run.folders;
    outcome.errors = run.errors(stats.errors);
    // The daemon counts a copy it moves aside as sent; it was not.
    outcome.bytes = std::max<std::int64_t>(stats.bytes - versions.keptBytes, 0);
    outcome.interrupted = run.interrupted;
    outcome.everyJobFailed = run.succeededJobs.empty() && outcome.errors > 0;
    outcome.report = reportText(report);
    Q_EMIT ended(outcome);
}

// Every step not seen ending ends with `error`: a running one is lost with its job, a waiting
// one never starts. The daemon can no longer tell how they went.
void BackupSession::failUnfinishedSteps(const QString& error) {
    const QStringList lostResult =
        splitReportLines(interruptedJobResult(run.started, QDateTime::currentDateTime(), error));
    int lost = 0;
    for (RunStep& step : steps) {
        if (step.state == StepState::Running) {
            step.state = StepState::Lost;
            step.result = lostResult;
            Q_EMIT jobLampChanged(step.jobId, JobLamp::Failed);
            ownJobIds.erase(step.jobId);
            ++lost;
        } else if (step.state == StepState::Waiting) {
            step.state = StepState::Refused;
            step.result = QStringList{refusedJobLine(error)};
        }
    }
    run.lostJobs += lost;
    if (lost > 0)
        appendError(error);
    showStatistics(run.lastStats, 0);
    Q_EMIT transferringChanged({});
}

// The run's daemon stopped or was replaced: its jobs can no longer be asked about, and a new
// daemon's ids would name other calls. Every job not seen finished failed.
void BackupSession::endLostRun(RunDaemon runDaemon) {
    daemonGone = true;
    failUnfinishedSteps(interruptedCopyError);
    endRun(run.lastStats);
    if (runDaemon == RunDaemon::Gone)
        Q_EMIT daemonLost();
}

void BackupSession::interrupt() {
    if (!running)
        return;
    for (const std::int64_t id : ownJobIds) {
        try {
            daemon.stopJob(id);
        } catch (const std::exception&) {
            // A job the daemon no longer runs, or a daemon already gone: stopped all the same.
        }
    }
    run.interrupted = true;
    failUnfinishedSteps(programEndedCopyError);
    endRun(run.lastStats);
}
