// Restores of the program: "/Restaurar" and the restore jobs the tick watches until they end.
#include "app/program.h"

#include "platform/terminal.h"
#include "restore/restore_as_of.h"
#include "restore/restore_job.h"
#include "restore/restore_plan.h"

// Two to four arguments are accepted. With a date the work goes to restoreFolderAsOf; without one,
// restoreFolder gets a callback that registers its job for the tick to watch.
ExitStatus Program::runRestore(const QStringList& arguments,
                               const std::function<void(const QString&)>& lineSink) {
    // A date with its time may come as one argument or, unquoted, as two.
    if (arguments.size() < 2 || arguments.size() > 4) {
        lineSink(QStringLiteral("Uso: quorvane /Restaurar <carpeta copiada> <carpeta destino> "
                                "[AAAA-MM-DD[ HH:MM]]"));
        return ExitStatus::OtherFailure;
    }
    // Without its settings the daemon cannot read the account.
    if (configuracion.loadProblem) {
        lineSink(*configuracion.loadProblem);
        return ExitStatus::OtherFailure;
    }
    // The date parts are joined again with a space: "2024-05-01" and "10:30" become "2024-05-01
    // 10:30", the same text as one quoted argument.
    if (arguments.size() > 2)
        return restoreFolderAsOf(rclone, configuracion.equipo, arguments[0], arguments[1],
                                 arguments.mid(2).join(u' '), lineSink, pauseWithEvents);
    return restoreFolder(rclone, configuracion.equipo, arguments[0], arguments[1], lineSink,
                         pauseWithEvents, [this](std::int64_t jobId, const QString& accountPath) {
                             trackRestoreJob(jobId, accountPath);
                         });
}

ExitStatus Program::restoreAndEnd(const QStringList& arguments) {
    return runWithoutWindow([&] { return runRestore(arguments, writeStandardErrorLine); });
}

// The job's start is the moment it is registered here; an id already in the map has its entry
// replaced.
void Program::trackRestoreJob(std::int64_t jobId, const QString& accountPath, const QString& kept) {
    restoreJobs[jobId] = {accountPath, QDateTime::currentDateTime(), kept};
    Q_EMIT restoreJobAdded(restoringLine(accountPath), jobId);
}

// Asks the daemon about each watched job in turn. The loop header does not advance the iterator,
// because erasing an ended job already yields the next one.
void Program::pollRestoreJobs() {
    for (auto job = restoreJobs.begin(); job != restoreJobs.end();) {
        std::optional<RestoreResult> result;
        try {
            result = restoreJobResult(rclone, job->first);
        } catch (const AppError&) {
            // Jobs not yet asked stay in the map, so a later tick takes them up again.
            return; // the backup tick reports a daemon that cannot be asked
        }
        Q_EMIT restoreJobLampChanged(job->first, !result           ? JobLamp::Running
                                                 : result->success ? JobLamp::Good
                                                                   : JobLamp::Failed);
        if (!result) {
            ++job;
            continue;
        }
        // Copied because erase destroys the entry. Removing it before finishRestore signals means
        // the job's end is told once.
        const RestoreJob ended = job->second;
        job = restoreJobs.erase(job);
        finishRestore(ended.accountPath, *result, ended.started, ended.kept);
    }
}

// What was kept appears only in the line shown; restoreEnded, which the history records, does not
// carry it.
void Program::finishRestore(const QString& accountPath, const RestoreResult& result,
                            const QDateTime& started, const QString& kept) {
    Q_EMIT restoreLine(restoreEndLine(accountPath, result.success, result.error, kept));
    Q_EMIT restoreEnded(accountPath, result.success, result.error, started);
}
