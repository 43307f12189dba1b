#include "app/backup_session.h"

#include "app/version_upkeep.h"

#include "backup/copy_marks.h"
#include "backup/launch_request.h"
#include "backup/run_report.h"
#include "backup/special_files.h"
#include "backup/version_area.h"
#include "common/errors.h"
#include "rc/daemon_control.h"

#include <algorithm>
#include <utility>

namespace {

// A job list entry of a folder whose copy never started: no daemon job carries this id.
constexpr std::int64_t noJob = -1;

// Special files named per folder; a folder full of sockets must not bury the report.
constexpr int namedSpecialFiles = 20;

} // namespace

BackupSession::BackupSession(const TRcloneRC& rclone, const DaemonSession& daemon, QObject* parent)
    : QObject(parent), rclone(rclone), daemon(daemon) {}

bool BackupSession::start(const BackupPlan& newPlan) {
    if (running)
        return false;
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
    errors.clear();
    report.clear();
    ownJobIds.clear(); // the jobs of the last run, all finished, are not this run's
    waitingMends.clear();
    Q_EMIT started();
    const std::vector<MendRequest> mendCopies = takeMendRequests();
    run.folders = static_cast<int>(plan.folders.size() + mendCopies.size());
    report << reportHeader(run.folders);
    QString marksProblem;
    const CopyMarks marks = readCopyMarks(plan.marksFile, &marksProblem);
    if (!marksProblem.isEmpty())
        report << QStringLiteral("No se pudo leer %1 (%2): se envían todos los archivos.")
                      .arg(plan.marksFile, marksProblem);
    running = true;
    for (int row = 0; row < plan.folders.size(); ++row) {
        const QString& folder = plan.folders[row];
        const auto mark = marks.find(folder);
        const std::vector<CopyPass> passes = copyPasses(
            mark == marks.end() ? std::nullopt : std::optional(changesSince(mark->second)));
        FolderCopy copy{folder, QDateTime::currentDateTime(), {}, 0};
        report << jobLine(row + 1, folder, passes.front()) << launchCopy(copy, passes.front());
        if (passes.size() > 1) {
            // The second call waits for the first; with nothing to wait for it starts now.
            report << jobLine(row + 1, folder, passes.back());
            if (copy.jobIds.empty()) {
                report << launchCopy(copy, passes.back());
            } else {
                report << followingJobMarker(row + 1);
                run.followingCopies.push_back({run.folderCopies.size(), passes.back(),
                                               copy.jobIds.back(), followingJobMarker(row + 1)});
            }
        }
        run.folderCopies.push_back(copy);
        nameSpecialFiles(folder);
    }
    int ordinal = static_cast<int>(plan.folders.size());
    for (const MendRequest& mend : mendCopies) {
        const QString marker = followingJobMarker(++ordinal);
        report << jobLine(ordinal, mendJobLabel(mend.folder)) << marker;
        waitingMends.push_back({mend, marker});
    }
    // With no folder copy under way (every call refused), nothing is left to wait for.
    if (ownJobIds.empty())
        launchMendCopies();
    return true;
}

QString BackupSession::runBackupDir(const QString& folder) const {
    return run.versionFolder.isEmpty()
               ? QString()
               : versionBackupDir(plan.remoteRoot, run.versionFolder, folder);
}

// One call of a folder's copy; returns its report line: the job's placeholder, or the error
// of a call the daemon refused.
QString BackupSession::launchCopy(FolderCopy& copy, const CopyPass& pass) {
    const CopyCall call =
        sendCopy(jobCaption(copy.folder, pass),
                 copyRequestBody(copy.folder, remoteDestination(plan.remoteRoot, copy.folder),
                                 plan.exclude, pass, runBackupDir(copy.folder)));
    if (call.jobId)
        copy.jobIds.push_back(*call.jobId);
    else
        ++copy.refusedCalls;
    return call.reportLine;
}

BackupSession::CopyCall BackupSession::sendCopy(const QString& caption, const QString& body) {
    try {
        const StartedJob job = daemon.startCopy(body);
        ownJobIds.insert(job.id);
        Q_EMIT jobAdded(caption, job.id, JobLamp::Waiting);
        return {job.id, jobPlaceholder(job.idText)};
    } catch (const AppError& error) {
        ++run.refusedJobs;
        Q_EMIT jobAdded(caption, noJob, JobLamp::Ended);
        return {std::nullopt, refusedJobLine(daemonErrorText(error))};
    }
}

// Starts the second call of every split copy whose first call has ended (or is no longer
// known); returns whether any call is still to be started or was started now.
bool BackupSession::launchFollowingCopies(const JobPoll& jobs) {
    const auto ended = [&](std::int64_t id) {
        if (!ownJobIds.count(id))
            return true;
        return std::any_of(jobs.states.begin(), jobs.states.end(),
                           [&](const JobState& job) { return job.id == id && job.finished; });
    };
    bool startedNow = false;
    for (auto following = run.followingCopies.begin(); following != run.followingCopies.end();) {
        if (!ended(following->after)) {
            ++following;
            continue;
        }
        replaceMarker(following->marker,
                      launchCopy(run.folderCopies[following->folder], following->pass));
        following = run.followingCopies.erase(following);
        startedNow = true;
    }
    return startedNow || !run.followingCopies.empty();
}

void BackupSession::replaceMarker(const QString& marker, const QString& line) {
    const qsizetype at = report.indexOf(marker);
    if (at >= 0)
        report[at] = line;
}

// The daemon passes over pipes, sockets and devices with a line in its log only.
void BackupSession::nameSpecialFiles(const QString& folder) {
    const SpecialFiles found = specialFilesIn(folder, plan.exclude, namedSpecialFiles);
    QStringList lines;
    for (const SpecialFile& file : found.named)
        lines << notCopiedLine(folder, file);
    if (found.total > static_cast<int>(found.named.size()))
        lines << moreNotCopiedLine(found.total - static_cast<int>(found.named.size()));
    if (lines.isEmpty())
        return;
    report << lines;
    Q_EMIT notCopied(lines);
}

// The marks of the folders this run copied, for the next run's split; a mark that cannot be
// kept only makes the next run send more.
void BackupSession::keepCopyMarks() {
    QString problem;
    const CopyMarks marks = readCopyMarks(plan.marksFile, &problem);
    QString errorText;
    if (!writeCopyMarks(plan.marksFile, marksAfterRun(marks, run.folderCopies, run.succeededJobs),
                        &errorText))
        report << QStringLiteral("No se pudo guardar %1 (%2): la próxima copia "
                                 "enviará de nuevo más archivos.")
                      .arg(plan.marksFile, errorText);
}

void BackupSession::launchMendCopies() {
    for (const WaitingMend& mend : std::exchange(waitingMends, {}))
        replaceMarker(mend.marker,
                      sendCopy(mendJobLabel(mend.request.folder), mend.request.body).reportLine);
}

std::vector<MendRequest> BackupSession::takeMendRequests() {
    mendSent.clear();
    QString reason;
    if (!readMendList(plan.mendListFile, mendSent, &reason)) {
        appendError(QStringLiteral("No se puede leer la lista de archivos a copiar de nuevo "
                                   "(%1): %2")
                        .arg(plan.mendListFile, reason));
        return {};
    }
    return mendRequests(mendSent, plan.folders, plan.remoteRoot,
                        [this](const QString& folder) { return runBackupDir(folder); });
}

void BackupSession::forgetMendedFiles() {
    QString reason;
    if (!mendSent.empty() && !forgetMended(plan.mendListFile, mendSent, &reason))
        appendError(QStringLiteral("No se ha podido actualizar la lista de archivos a copiar "
                                   "de nuevo: ") +
                    reason);
    mendSent.clear();
}

bool BackupSession::tick() {
    if (running) {
        const RunDaemon runDaemon = checkRunDaemon(rclone, run.daemonPid);
        if (runDaemon != RunDaemon::Same) {
            endLostRun(runDaemon);
            return false;
        }
    }
    const JobPoll jobs = pollOwnJobs(rclone, ownJobIds, report);
    for (const JobState& job : jobs.states) {
        Q_EMIT jobLampChanged(job.id, job.finished ? JobLamp::Ended : JobLamp::Running);
        // The daemon does not count every failed job (one that never started copying) nor
        // show its error as the last one: the status page lists it here.
        if (job.failed && run.failedJobs.insert(job.id).second)
            appendError(job.error);
        if (job.finished && !job.failed)
            run.succeededJobs.insert(job.id);
    }
    bool copiesToCome = running && launchFollowingCopies(jobs);
    if (running && !copiesToCome && jobs.finished == jobs.listed && !waitingMends.empty()) {
        launchMendCopies();
        copiesToCome = true;
    }
    const bool allFinished = jobs.finished == jobs.listed && !copiesToCome;

    const TStats stats = daemon.statistics();
    showStatistics(stats, jobs.listed);
    Q_EMIT transferringChanged(stats.transferring);
    if (stats.lastError != lastDaemonError) {
        lastDaemonError = stats.lastError;
        appendError(stats.lastError);
    }
    if (!running)
        return true;
    Q_EMIT progressed(stats);
    if (allFinished)
        endRun(stats);
    return true;
}

// The errors line adds what the daemon cannot count: refused and lost jobs.
void BackupSession::showStatistics(const TStats& stats, int jobCount) {
    run.lastStats = stats;
    TStats shown = stats;
    shown.errors = run.errors(stats.errors);
    status = {totalsLine(shown, jobCount), countsLine(shown), errorsLine(shown)};
    Q_EMIT statusChanged(status);
}

void BackupSession::appendError(const QString& text) {
    errors << text;
    Q_EMIT errorsChanged(errors);
}

void BackupSession::endRun(const TStats& stats) {
    // A job the daemon forgot before its end was seen may have failed: the run is not good.
    if (holdsUnfinishedJobs(report))
        failUnfinishedJobs(forgottenJobError);
    keepCopyMarks();
    report << statisticsBlock(status.totals, status.counts, status.errors, errors);
    const bool good = run.errors(stats.errors) == 0 && !run.interrupted;
    // A run told to end has no time for the account; its versions wait for the next good run.
    const VersionUpkeep versions = run.interrupted
                                       ? VersionUpkeep{}
                                       : upkeepVersions(daemon, plan.computer, run.versionFolder,
                                                        run.started, plan.keepVersionsDays, good);
    report << versionReportLines(versions, run.versionFolder, plan.keepVersionsDays);
    running = false;
    RunOutcome outcome;
    outcome.keptVersions = versions.kept;
    outcome.trigger = run.trigger;
    outcome.started = run.started;
    outcome.ended = QDateTime::currentDateTime();
    outcome.jobs = run.folders;
    outcome.errors = run.errors(stats.errors);
    // The daemon counts a copy it moves aside as sent; it was not.
    outcome.bytes = std::max<std::int64_t>(stats.bytes - versions.keptBytes, 0);
    outcome.interrupted = run.interrupted;
    if (outcome.errors == 0 && !outcome.interrupted)
        forgetMendedFiles();
    outcome.report = reportText(report);
    Q_EMIT ended(outcome);
}

// Every job not seen finished ends with `error`: its placeholder in the report, its lamp, and
// the run's errors. Its daemon can no longer tell how it ended.
void BackupSession::failUnfinishedJobs(const QString& error) {
    const std::vector<std::int64_t> lost = replaceUnfinishedJobs(
        report, interruptedJobResult(run.started, QDateTime::currentDateTime(), error));
    // A second call that never started goes with the first one.
    for (const FollowingCopy& following : run.followingCopies)
        replaceMarker(following.marker, refusedJobLine(error));
    run.followingCopies.clear();
    for (const WaitingMend& mend : std::exchange(waitingMends, {}))
        replaceMarker(mend.marker, refusedJobLine(error));
    for (const std::int64_t id : lost) {
        Q_EMIT jobLampChanged(id, JobLamp::Ended);
        ownJobIds.erase(id);
    }
    run.lostJobs += static_cast<int>(lost.size());
    if (!lost.empty())
        appendError(error);
    showStatistics(run.lastStats, 0);
    Q_EMIT transferringChanged({});
}

// The run's daemon stopped or was replaced: its jobs can no longer be asked about, and a new
// daemon's ids would name other calls. Every job not seen finished failed.
void BackupSession::endLostRun(RunDaemon runDaemon) {
    failUnfinishedJobs(interruptedCopyError);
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
    failUnfinishedJobs(programEndedCopyError);
    endRun(run.lastStats);
}
