// A backup run on the window: the "Backup" button and the guards before a run, the tick that
// drives it, the run's views painted from its session, and its end handed on.
#include "backup/copy_marks.h"
#include "backup/run_exit.h"
#include "gui/form_principal.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"
#include "stats/stats.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

void TFormPrincipal::BBackupClick() {
    startBackupRun(RunTrigger::Button);
}

bool TFormPrincipal::startBackupRun(RunTrigger trigger) {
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
    BackupPlan plan;
    plan.trigger = trigger;
    plan.started = options.clock ? options.clock() : QDateTime::currentDateTime();
    for (int row = 0; row < ListBoxCarpetas->count(); ++row)
        plan.folders << ListBoxCarpetas->item(row)->text();
    plan.remoteRoot = configuracion.destinoremoto;
    plan.computer = configuracion.equipo;
    plan.exclude = configuracion.exclude;
    plan.keepVersionsDays = configuracion.conservarVersiones;
    plan.marksFile = copyMarksFileIn(configuracion.ruta);
    plan.mendListFile = configuracion.mendListPath();
    try {
        return backupSession.start(plan);
    } catch (const AppError& error) {
        showError(error.message());
        endUnattendedRun(ExitStatus::DaemonUnavailable);
        return false;
    }
}

void TFormPrincipal::connectBackupSession() {
    connect(&backupSession, &BackupSession::started, this, [this] {
        MemoErrores->clear();
        MemoNoCopiados->clear();
        LabelNoCopiados->setVisible(false);
        MemoNoCopiados->setVisible(false);
    });
    connect(&backupSession, &BackupSession::jobAdded, this,
            [this](const QString& caption, std::int64_t jobId, JobLamp lamp) {
                addJobEntry(caption, jobId, static_cast<int>(lamp));
            });
    connect(
        &backupSession, &BackupSession::jobLampChanged, this,
        [this](std::int64_t jobId, JobLamp lamp) { setJobImage(jobId, static_cast<int>(lamp)); });
    connect(&backupSession, &BackupSession::errorsChanged, this, [this](const QStringList& errors) {
        MemoErrores->setPlainText(errors.join(QLatin1Char('\n')));
    });
    connect(&backupSession, &BackupSession::notCopied, this, [this](const QStringList& lines) {
        MemoNoCopiados->appendPlainText(lines.join(u'\n'));
        LabelNoCopiados->setVisible(true);
        MemoNoCopiados->setVisible(true);
    });
    connect(&backupSession, &BackupSession::statusChanged, this, [this](const StatusLines& lines) {
        LEstado1->setText(lines.totals);
        LEstado2->setText(lines.counts);
        LEstado3->setText(lines.errors);
    });
    connect(&backupSession, &BackupSession::transferringChanged, this,
            [this](const QStringList& files) {
                MemoTransfiriendo->setPlainText(files.join(QLatin1Char('\n')));
            });
    connect(&backupSession, &BackupSession::progressed, this,
            [this](const TStats& stats) { showProgress(stats); });
    connect(&backupSession, &BackupSession::ended, this,
            [this](const RunOutcome& outcome) { handOnRunEnd(outcome); });
    connect(&backupSession, &BackupSession::daemonLost, this, [this] {
        if (const QString failure = restartLostDaemon(); !failure.isNull())
            showError(failure);
    });
}

void TFormPrincipal::addJobEntry(const QString& caption, std::int64_t jobId, int image) {
    auto* entry = new QListWidgetItem(ImageList1[image], caption);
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

bool TFormPrincipal::daemonGone() const {
    try {
        return checkRunDaemon(rclone, 0) == RunDaemon::Gone;
    } catch (const std::exception&) {
        return false; // it answers, if only with an error
    }
}

// The daemon calls of a tick, one at a time: the bandwidth's timetable, the run, the restores.
void TFormPrincipal::runTick() {
    followBandwidthTimetable();
    if (!backupSession.tick())
        return; // the run's daemon was lost: the next tick asks the one that took over
    pollRestoreJobs();
}

// The run is recorded before its report goes out, and handed on (its status included) before
// any message about it: nothing a person has to click holds up its end.
void TFormPrincipal::handOnRunEnd(RunOutcome outcome) {
    showMendState();
    outcome.reportDelivered = configuracion.urlnotificaciones.isEmpty();
    const QString recordError = historial->record(outcome);
    auto delivered = [this, outcome, recordError](const DeliveryResult& delivery) mutable {
        QStringList messages{recordError};
        messages << delivery.notices << delivery.error;
        if (delivery.delivered) {
            outcome.reportDelivered = true;
            messages << historial->markDelivered(outcome);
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

void TFormPrincipal::finishRunEnd(const RunOutcome& outcome, const QStringList& messages) {
    Q_EMIT runEnded(outcome);
    verifyAfterScheduledRun(outcome);
    endUnattendedRun(exitStatusOf(outcome));
    for (const QString& message : messages)
        if (!message.isEmpty())
            showError(message);
}

// A program that stays (not "/Backup") needs a daemon for its next run. What went wrong, or a
// null text.
QString TFormPrincipal::restartLostDaemon() {
    if (options.unattendedBackup())
        return {};
    try {
        daemonLife.start(isVisible()); // returns once the daemon answers
        // The limit last given, not an edit that "Guardar" has not taken yet.
        const QString& given = daemonSession.appliedBandwidth();
        if (const QString problem = daemonSession.applyBandwidth(
                given.isNull() ? configuracion.bandwidth : given, QDateTime::currentDateTime());
            !problem.isNull())
            showError(problem);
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
