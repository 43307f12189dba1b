// A backup run of the program: the guards before it, the plan from the settings, and its end
// recorded, reported and handed on.
#include "app/program.h"

#include "backup/copy_marks.h"
#include "backup/run_exit.h"
#include "backup/run_manifest.h"
#include "common/errors.h"
#include "platform/dialogs.h"
#include "rc/daemon_control.h"

Program::RunStart Program::refuseRun(ExitStatus status) {
    endUnattendedRun(status);
    return {false, status};
}

Program::RunStart Program::startBackupRun(RunTrigger trigger) {
    // An unattended program makes one run and ends with it, also when a start is handed over
    // while that run's report goes out.
    if (options.unattendedBackup() && backupSession.state().started.isValid()) {
        showInformation(QStringLiteral("La copia programada está terminando; vuelva a "
                                       "intentarlo en unos minutos."));
        return {false, ExitStatus::NothingToDo};
    }
    // A second launch would empty the report of the run in progress.
    if (backupSession.inProgress()) {
        showInformation(QStringLiteral("Ya hay una copia en curso."));
        return {false, ExitStatus::NothingToDo};
    }
    if (!settingsProblem.isNull()) {
        showError(settingsProblem);
        return refuseRun(ExitStatus::OtherFailure);
    }
    if (configuracion.carpetas.isEmpty()) {
        showInformation(QStringLiteral("No hay carpetas para copiar."));
        return refuseRun(ExitStatus::NothingToDo);
    }
    if (const std::optional<QString> problem = configuracion.accountProblem()) {
        showError(*problem);
        return refuseRun(ExitStatus::NothingToDo);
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
    for (bool restarted = false;; restarted = true) {
        try {
            if (!backupSession.start(plan))
                return {false, ExitStatus::NothingToDo};
            if (const QString failure =
                    history.recordStart(trigger, plan.started, rclone.daemonProcess());
                !failure.isNull())
                showError(failure);
            return {true, ExitStatus::Good};
        } catch (const SocketError& error) {
            // A daemon gone since the last tick is started again once, before its first call
            // changed anything of the run.
            QString failure =
                restarted || options.unattendedBackup() ? error.message() : restartLostDaemon();
            if (failure.isNull())
                continue;
            showError(failure);
            return refuseRun(ExitStatus::DaemonUnavailable);
        } catch (const AppError& error) {
            showError(error.message());
            return refuseRun(ExitStatus::DaemonUnavailable);
        }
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
    if (outcome.trigger == RunTrigger::CaughtUp && outcome.everyJobFailed)
        failedCatchUp = outcome.started;
    else if (!outcome.interrupted)
        failedCatchUp.reset();
    outcome.reportDelivered = configuracion.urlnotificaciones.isEmpty();
    const QString recordError = history.record(outcome);
    // A catch-up that reached nothing is tried again quietly: its report waits in the outbox
    // without a word each time.
    const bool quiet = outcome.trigger == RunTrigger::CaughtUp && outcome.everyJobFailed;
    auto delivered = [this, outcome, recordError, quiet](const DeliveryResult& delivery) mutable {
        QStringList messages{recordError};
        if (!quiet)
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
