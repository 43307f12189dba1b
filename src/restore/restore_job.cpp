/*
 * Carries out a restore through rclone's remote control: it checks the target, lists the account,
 * starts an asynchronous copy, follows the job and ends with one line and an exit status. The job
 * id is what ties the call that starts a copy to the later questions about it. Daemon failures
 * while listing or starting become RestoreError, whose message and status reportedRestore hands
 * on. restoreFolder joins the steps in a fixed order: check, prepare the destination, try the
 * restore from a run's record, and start a plain copy when no record holds the item.
 */
#include "restore/restore_job.h"

#include "restore/restore_as_of.h"

#include "restore/kept_files.h"

#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "stats/job_status.h"
#include "stats/number_format.h"
#include "stats/stats.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The daemon's own error text out of its error reply; the reply itself when it has none.
QString daemonError(const ProtocolError& error) {
    // An AppError while reading the reply is swallowed here, so that describing one failure does
    // not raise another.
    try {
        const auto reply = parseReply(error.body);
        const JsonValue& text = memberValue(reply, QStringLiteral("error"));
        if (!text.valueText().isEmpty())
            return text.valueText();
    } catch (const AppError&) {
        // Not the daemon's JSON: the body as it came.
    }
    // Also reached when "error" is there but empty. A blank body says nothing to the user, so the
    // exception's own message stands in for it.
    return error.body.trimmed().isEmpty() ? error.message() : error.body.trimmed();
}

// The progress of one job: its own statistics group, not the daemon's totals.
QString progressLine(const TRcloneRC& rclone, std::int64_t jobId) {
    TStats stats;
    // Job 12 asks for the group "job/12", the name rclone gives that job's statistics.
    stats.parseJSON(rclone.rc(QStringLiteral("core/stats"),
                              QStringLiteral("{\"group\":\"job/%1\"}").arg(jobId)));
    return QStringLiteral("Restaurados %1 archivos (%2), comprobados %3, errores %4")
        .arg(stats.transfers)
        .arg(formatBytes(stats.bytes))
        .arg(stats.checks)
        .arg(stats.errors);
}

} // namespace

std::vector<AccountEntry> listAccountFolder(const TRcloneRC& rclone, const QString& accountPath,
                                            bool recursive) {
    // Handlers are tried from top to bottom, so the two specific ones must stay above AppError,
    // which takes whatever else goes wrong.
    try {
        return parseListing(rclone.rcVerbatim(QStringLiteral("operations/list"),
                                              listRequestBody(accountPath, recursive)));
    } catch (const ProtocolError& error) {
        // Here the daemon did answer and the folder just is not there, so the status is
        // NothingToDo and not a failure of the account.
        if (isFolderNotFound(error.body))
            throw RestoreError(
                QStringLiteral("La carpeta %1 no está en la cuenta.").arg(accountPath),
                ExitStatus::NothingToDo);
        throw RestoreError(QStringLiteral("No se puede leer la cuenta: ") + daemonError(error),
                           ExitStatus::OtherFailure);
    } catch (const SocketError& error) {
        throw RestoreError(QStringLiteral("El servicio de copias (rclone) no responde: ") +
                               error.message(),
                           ExitStatus::DaemonUnavailable);
    } catch (const AppError& error) {
        throw RestoreError(QStringLiteral("No se puede leer la cuenta: ") + error.message(),
                           ExitStatus::OtherFailure);
    }
}

// "PC01/home/ana/a.txt" into "/tmp/r" makes "/tmp/r" and asks about "/tmp/r/a.txt"; as a folder
// item, the last part would be made as well.
bool prepareDestination(const RestoreItem& item, const QString& target) {
    const QString destination = restoreDestination(item, target);
    const QString folder = item.isFolder ? destination : QDir::cleanPath(target);
    const QFileInfo info(folder);
    // Asked before mkpath, so that a file standing in the way gets its own message and not the one
    // about writing.
    if (info.exists() && !info.isDir())
        throw RestoreError(QStringLiteral("El destino %1 no es una carpeta.").arg(folder),
                           ExitStatus::OtherFailure);
    // mkpath also succeeds when the folder exists already. The second QFileInfo is built afresh
    // because `info` may hold what it read before the folder was made.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        throw RestoreError(
            QStringLiteral("No se puede escribir en la carpeta de destino %1.").arg(folder),
            ExitStatus::OtherFailure);
    if (!item.isFolder)
        return QFileInfo::exists(destination);
    // Hidden entries count, so a folder with nothing but dot files is not taken for empty; "." and
    // ".." must be left out, or no folder would ever be empty.
    return !QDir(destination).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::int64_t startRestore(const TRcloneRC& rclone, const RestoreItem& item, const QString& target) {
    return startRestoreCall(rclone, restoreCall(item, target));
}

std::int64_t startRestoreCall(const TRcloneRC& rclone, const RcCall& call) {
    try {
        // The call's body must carry "_async": true: rclone then answers at once with a "jobid"
        // while the copy goes on.
        const auto reply = parseReply(rclone.rcVerbatim(call.method, call.body));
        return jsonToInt64(memberValue(reply, QStringLiteral("jobid")));
    } catch (const ProtocolError& error) {
        // A ProtocolError means the daemon answered and refused; other errors below count as a
        // daemon out of reach.
        throw RestoreError(QStringLiteral("No se pudo empezar la restauración: ") +
                               daemonError(error),
                           ExitStatus::OtherFailure);
    } catch (const AppError& error) {
        throw RestoreError(QStringLiteral("No se pudo empezar la restauración: ") + error.message(),
                           ExitStatus::DaemonUnavailable);
    }
}

std::optional<RestoreResult> restoreJobResult(const TRcloneRC& rclone, std::int64_t jobId) {
    const auto reply = askJobStatus(rclone, QString::number(jobId));
    // rclone forgets finished jobs after a while, so a caller that pauses too long between
    // questions can end up here even after a copy that went well.
    if (!reply)
        return RestoreResult{false, QStringLiteral("El servicio de copias ya no conoce el trabajo "
                                                   "%1; no se sabe si terminó")
                                        .arg(jobId)};
    TJobStatus status;
    status.parseJSON(*reply);
    if (!status.finished)
        return std::nullopt;
    // Both must agree: a job marked as successful that still carries an error text counts as
    // failed.
    return RestoreResult{status.success && status.error.isEmpty(), status.error};
}

RestoreResult waitForRestore(const TRcloneRC& rclone, std::int64_t jobId, const LineSink& progress,
                             const Pause& pause) {
    QString lastLine;
    for (;;) {
        // The state is asked before the statistics, so the line fetched after the job's end has
        // the final figures and is passed on before returning. The other way round, files copied
        // between the two questions would be missing from it. An AppError from either question
        // ends the wait.
        const std::optional<RestoreResult> result = restoreJobResult(rclone, jobId);
        const QString line = progressLine(rclone, jobId);
        if (line != lastLine)
            progress(line);
        lastLine = line;
        if (result)
            return *result;
        // The loop has no other brake: without this hook it would question the daemon without
        // rest.
        pause();
    }
}

FolderRestore checkedFolderRestore(const TRcloneRC& rclone, const QString& equipo,
                                   const QString& localFolder, const QString& target) {
    // The local folder is made absolute because its account path is built from the whole path. An
    // empty target stays empty, since QDir would turn it into the current folder; restoreProblem
    // then refuses it.
    FolderRestore restore{{accountPathOf(equipo, QDir(localFolder).absolutePath()), true},
                          target.isEmpty() ? QString()
                                           : QDir::cleanPath(QDir(target).absolutePath())};
    if (const auto problem = restoreProblem(restore.item, restore.target, equipo))
        throw RestoreError(*problem, ExitStatus::OtherFailure);
    // Called for its exception alone: a folder missing from the account stops the restore before
    // anything is made at the destination.
    listAccountFolder(rclone, restore.item.accountPath);
    return restore;
}

ExitStatus reportedRestore(const LineSink& lines, const std::function<ExitStatus()>& restore) {
    try {
        // RestoreError derives from AppError, so it must be caught first or the status it carries
        // would be lost.
        return restore();
    } catch (const RestoreError& error) {
        lines(error.message());
        return error.status;
    } catch (const AppError& error) {
        lines(QStringLiteral("La restauración no terminó bien: ") + error.message());
        return ExitStatus::DaemonUnavailable;
    }
}

ExitStatus restoreEnd(const LineSink& lines, const RestoreResult& result,
                      const QString& destination, const QString& kept) {
    const QString line = result.success
                             ? QStringLiteral("Restauración terminada: ") + destination + u'.'
                             : QStringLiteral("La restauración no terminó bien: ") + result.error;
    lines(kept.isEmpty() ? line : line + u' ' + kept);
    return result.success ? ExitStatus::Good : ExitStatus::JobErrors;
}

ExitStatus restoreFolder(const TRcloneRC& rclone, const QString& equipo, const QString& localFolder,
                         const QString& target, const LineSink& lines, const Pause& pause,
                         const std::function<void(std::int64_t, const QString&)>& started) {
    return reportedRestore(lines, [&] {
        const FolderRestore restore = checkedFolderRestore(rclone, equipo, localFolder, target);
        const RestoreItem& item = restore.item;
        const QString destination = restoreDestination(item, restore.target);
        QString keptText;
        // Must come before any copy: afterwards the destination would hold the restored files and
        // could not tell what was there already. The text about kept files is gathered now for the
        // same reason.
        if (prepareDestination(item, restore.target)) {
            lines(existingFilesKept);
            keptText = keptFilesAt(rclone, item, destination, equipo, pause);
        }
        // The last run's record says what the folder holds: a file deleted since stays so.
        if (const std::optional<DatedRestoreResult> recorded = restoreAsRecorded(
                rclone, item, restore.target, QDateTime::currentDateTime(), lines, pause))
            return restoreEnd(lines, recorded->copies, destination, keptText);
        // Reached when no run record holds the item: everything the account has below it is
        // copied.
        const std::int64_t jobId = startRestore(rclone, item, restore.target);
        lines(restoringLine(item.accountPath) + QStringLiteral(" en ") + destination);
        // Empty by default, and calling an empty std::function throws. A restore from a record has
        // returned above without calling it.
        if (started)
            started(jobId, item.accountPath);
        return restoreEnd(lines, waitForRestore(rclone, jobId, lines, pause), destination,
                          keptText);
    });
}
