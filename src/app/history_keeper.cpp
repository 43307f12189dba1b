/*
 * Keeps a copy of the run history file in memory and writes new records to the file, not to the
 * copy. Each write is followed by refresh, which reads the file again if its time or size changed
 * and signals the listeners. The tray state and the check for a missed run are worked out from
 * that copy, the settings and the clock, so they are as recent as the last successful read.
 */
#include "app/history_keeper.h"

#include "backup/backup_schedule.h"
#include "backup/run_summary.h"
#include "config/configuracion.h"
#include "platform/dialogs.h"
#include "restore/restore_plan.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

HistoryKeeper::HistoryKeeper(const TConfiguracion& settingsRead,
                             std::function<QDateTime()> clockGiven)
    : settings(settingsRead), clock(std::move(clockGiven)) {}

QDateTime HistoryKeeper::now() const {
    // An empty clock function means the system's time; a given one decides what counts as overdue
    // or missed.
    return clock ? clock() : QDateTime::currentDateTime();
}

std::vector<RunOutcome> HistoryKeeper::backups() const {
    std::vector<RunOutcome> backupRuns;
    // The order of the history is kept, newest first; trayRest relies on it when it takes the
    // front entry as the last backup.
    std::copy_if(history.runs.begin(), history.runs.end(), std::back_inserter(backupRuns),
                 [](const RunOutcome& run) { return run.isBackup(); });
    return backupRuns;
}

void HistoryKeeper::refresh() {
    const QString path = settings.historyPath();
    const QFileInfo file(path);
    // Time and size are taken before the file is read. If another process writes in between, the
    // older values are kept and the next refresh reads again.
    const QDateTime modified = file.exists() ? file.lastModified() : QDateTime();
    const qint64 size = file.exists() ? file.size() : -1;
    if (readModified.isValid() && modified == readModified && size == readSize) {
        Q_EMIT refreshed(false); // the clock alone may make backups overdue
        return;
    }
    QString reason;
    if (!readRunHistory(path, history, &reason)) {
        // Asked again every minute: said once, not once a minute.
        if (!readFailureReported)
            showError(QStringLiteral("No se puede leer el historial ") + path +
                      QStringLiteral(": ") + reason);
        readFailureReported = true;
        // The kept time and size stay as they were and no signal goes out, so the next refresh
        // tries again.
        return;
    }
    readFailureReported = false;
    readModified = modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(0);
    readSize = size;
    Q_EMIT refreshed(true);
}

namespace {

// Lines that were no record, moved out of the history file as it was replaced: said in one
// message, since the history no longer shows them.
QString setAsideNotice(const QString& path, int lines) {
    if (lines == 0)
        return {};
    return QStringLiteral("El historial %1 tenía %2: se han apartado, tal como estaban, en %3.")
        .arg(path, counted(lines, QStringLiteral("línea dañada"), QStringLiteral("líneas dañadas")),
             damagedHistoryLinesPath(path));
}

} // namespace

// A null text means recorded with nothing set aside. A text alone does not mean failure: the
// notice about damaged lines comes back after a successful record too.
QString HistoryKeeper::record(const RunOutcome& run) {
    QString reason;
    int setAside = 0;
    const bool recorded = appendRunHistory(settings.historyPath(), run, &reason, &setAside);
    refresh();
    return recorded ? setAsideNotice(settings.historyPath(), setAside)
                    : QStringLiteral("No se ha podido guardar la copia en el historial: ") + reason;
}

QString HistoryKeeper::recordStart(RunTrigger trigger, const QDateTime& started,
                                   std::int64_t daemon) {
    RunOutcome run;
    run.trigger = trigger;
    // The end is not known yet, so it equals the start; `underWay` is what tells this record from
    // a finished run.
    run.started = run.ended = started;
    run.underWay = true;
    run.program = QCoreApplication::applicationPid();
    run.daemon = daemon;
    return record(run);
}

QString HistoryKeeper::markDelivered(const RunOutcome& run) {
    QString reason;
    int setAside = 0;
    const bool marked = markRunDelivered(settings.historyPath(), run, &reason, &setAside);
    refresh();
    return marked ? setAsideNotice(settings.historyPath(), setAside)
                  : QStringLiteral("No se ha podido anotar en el historial que el informe se "
                                   "ha enviado: ") +
                        reason;
}

void HistoryKeeper::recordRestore(const QString& accountPath, bool success, const QString& error,
                                  const QDateTime& started) {
    RunOutcome restore;
    restore.trigger = RunTrigger::Restore;
    restore.started = started;
    restore.ended = now();
    restore.jobs = 1;
    // A restore counts as one job, so its errors are 0 or 1.
    restore.errors = success ? 0 : 1;
    restore.reportDelivered = true; // a restore posts no report
    restore.report = restoreEndLine(accountPath, success, error);
    if (const QString failure = record(restore); !failure.isNull())
        showError(failure);
}

TrayRest HistoryKeeper::trayRest() const {
    const std::vector<RunOutcome> backupRuns = backups();
    // One list serves both the overdue check and the tooltip, so the two cannot disagree about the
    // last backup. Without any backup the tooltip gets a null pointer.
    const std::optional<QDateTime> since =
        unprotectedSince(scheduleOf(settings), backupRuns, now());
    return {since.has_value(),
            lastBackupToolTip(backupRuns.empty() ? nullptr : &backupRuns.front(), since)};
}

bool HistoryKeeper::missedRunDue(const std::optional<QDateTime>& failed) const {
    // The leading "::" calls the free function; without it the name would find this member
    // instead.
    return ::missedRunDue(scheduleOf(settings), lastDoneRunStart(history.runs, failed), now());
}
