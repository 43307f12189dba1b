// A backup run of the program: the guards before it, the plan from the settings, and its end
// recorded, reported and handed on.
#include "app/program.h"

#include "backup/copy_marks.h"
#include "backup/run_exit.h"
#include "backup/run_manifest.h"
#include "common/errors.h"
#include "platform/dialogs.h"
#include "rc/daemon_control.h"

bool Program::startBackupRun(RunTrigger trigger) {
    // An unattended program makes one run and ends with it, also when a start is handed over
    // while that run's report goes out.
    if (options.unattendedBackup() && backupSession.state().started.isValid()) {
        showInformation(QStringLiteral("La copia programada está terminando; vuelva a "
                                       "intentarlo en unos minutos."));
        return false;
    }
    // A second launch would empty the report of the run in progress.
    if (backupSession.inProgress()) {
        showInformation(QStringLiteral("Ya hay una copia en curso."));
        return false;
    }
    if (configuracion.carpetas.isEmpty()) {
        showInformation(QStringLiteral("No hay carpetas para copiar."));
        endUnattendedRun(ExitStatus::NothingToDo);
        return false;
    }
    if (const std::optional<QString> problem = configuracion.accountProblem()) {
        showError(*problem);
        endUnattendedRun(ExitStatus::NothingToDo);
        return false;
    }
    BackupPlan plan;
    plan.trigger = trigger;
    plan.started = history.now();
    plan.folders = configuracion.carpetas;
    plan.remoteRoot = configuracion.destinoremoto;
    plan.accountAddress = configuracion.url;
    plan.daemonLog = daemonLogIn(configuracion.ruta);
    plan.computer = configuracion.equipo;
    plan.exclude = configuracion.exclude;
    plan.keepVersionsDays = configuracion.conservarVersiones;
    plan.marksFile = copyMarksFileIn(configuracion.ruta);
    plan.mendListFile = configuracion.mendListPath();
    plan.manifestFile = lastManifestFileIn(configuracion.ruta);
    try {
        return backupSession.start(plan);
    } catch (const AppError& error) {
        showError(error.message());
        endUnattendedRun(ExitStatus::DaemonUnavailable);
        return false;
    }
}

void Program::connectBackupSession() {
    connect(&backupSession, &BackupSession::progressed, this, &Program::runProgressed);
    connect(&backupSession, &BackupSession::ended, this,
            [this](const RunOutcome& outcome) { handOnRunEnd(outcome); });
    connect(&backupSession, &BackupSession::daemonLost, this, [this] {
        if (const QString failure = restartLostDaemon(); !failure.isNull())
            showError(failure);
    });
}

ReportAddress Program::reportAddress() const {
    return {configuracion.urlnotificaciones, configuracion.usuario,
            PendingReports::fileIn(configuracion.ruta)};
}

// The run is recorded before its report goes out, and handed on (its status included) before
// any message about it: nothing a person has to click holds up its end.
void Program::handOnRunEnd(RunOutcome outcome) {
    Q_EMIT mendListChanged();
    outcome.reportDelivered = configuracion.urlnotificaciones.isEmpty();
    const QString recordError = history.record(outcome);
    auto delivered = [this, outcome, recordError](const DeliveryResult& delivery) mutable {
        QStringList messages{recordError};
        messages << delivery.notices << delivery.error;
        if (delivery.delivered) {
            outcome.reportDelivered = true;
            messages << history.markDelivered(outcome);
        }
        finishRunEnd(outcome, messages);
    };
    if (outcome.reportDelivered) {
        finishRunEnd(outcome, {recordError});
    } else if (outcome.interrupted) {
        // No time left to try: the report waits for the next start.
        delivered(reportOutbox.keep(outcome.report, reportAddress()));
    } else {
        // Unattended, nobody can try again later in this run: the outbox keeps trying a while.
        reportOutbox.deliver(outcome.report, reportAddress(), options.unattendedBackup(),
                             delivered);
    }
}

void Program::finishRunEnd(const RunOutcome& outcome, const QStringList& messages) {
    Q_EMIT runEnded(outcome);
    verifyAfterScheduledRun(outcome);
    endUnattendedRun(exitStatusOf(outcome));
    for (const QString& message : messages)
        if (!message.isEmpty())
            showError(message);
}

void Program::endUnattendedRun(ExitStatus status) {
    if (!options.unattendedBackup())
        return;
    exitCode = status;
    close();
}
