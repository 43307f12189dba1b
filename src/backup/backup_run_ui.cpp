// A backup run on the window: the launch, the 500 ms monitor tick and the run report's end.
#include "app/form_principal.h"
#include "backup/job_poll.h"
#include "backup/launch_request.h"
#include "backup/notification.h"
#include "backup/run_report.h"
#include "platform/dialogs.h"
#include "rc/json_access.h"
#include "stats/stats.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

void TFormPrincipal::BBackupClick() {
    startBackupRun(RunTrigger::Button);
}

// Trigger and start time are stored before the launch because runTick copies them into the outcome
// when the run ends. The result is the running flag itself: it is true once a copy call has been
// answered, even if a later folder stopped the launch.
bool TFormPrincipal::startBackupRun(RunTrigger trigger) {
    runTrigger = trigger;
    runStarted = QDateTime::currentDateTime();
    launchBackup();
    return haciendocopia;
}

// Sends one copy call per row of the folder list and collects the job ids in ownJobIds, which is
// what runTick polls. It returns as soon as the calls are sent; the copies go on in the daemon.
void TFormPrincipal::launchBackup() {
    lastError.clear();
    statsresultado.clear();
    statisticsAppended = false;
    try {
        statsresultado << reportHeader(ListBoxCarpetas->count());
        for (int row = 0; row < ListBoxCarpetas->count(); ++row) {
            const QString folder = ListBoxCarpetas->item(row)->text();
            const QString destination = remoteDestination(configuracion.destinoremoto, folder);
            // An unusable value ends the whole launch, not just this folder: rows already sent
            // keep running, and the rows below are not sent.
            if (breaksCopyRequest(folder) || breaksCopyRequest(destination) ||
                breaksCopyRequest(configuracion.exclude))
                return;
            const QString reply =
                rclone.rc(QStringLiteral("sync/copy"),
                          copyRequestBody(folder, destination, configuracion.exclude));
            // Set as soon as the call has returned and before the reply is parsed. If parsing
            // throws, the run still counts as going, so the tick can bring it to its end and
            // report it.
            haciendocopia = true;
            const auto parsed = parseReply(reply);
            statsresultado << jobLine(row + 1, folder);
            const JsonValue& jobid = memberValue(parsed, QStringLiteral("jobid"));
            statsresultado << jobPlaceholder(jobid.valueText());
            const std::int64_t id = jsonToInt64(jobid);
            ownJobIds.insert(id);
            addJobEntry(folder, id);
        }
    } catch (const std::exception&) {
        // A launch stops at its first failure without a message; started jobs run on.
    }
}

void TFormPrincipal::addJobEntry(const QString& folder, std::int64_t jobId) {
    auto* entry = new QListWidgetItem(ImageList1[0], folder);
    // The job id travels with the row, which is how setJobImage finds it again.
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
    // A modal box runs its own event loop: a tick must not start inside another one, and
    // while one tick's error is on screen later failures do not pile boxes on top of it.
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
    // Cleared before the message box opens, so the ticks that fire while it is on screen still
    // poll; tickErrorOnScreen is what holds back further boxes.
    tickRunning = false;
    if (failure.isNull() || tickErrorOnScreen)
        return;
    tickErrorOnScreen = true;
    showError(failure);
    tickErrorOnScreen = false;
}

void TFormPrincipal::runTick() {
    pollRestoreJobs();
    const JobPoll jobs = pollOwnJobs(rclone, ownJobIds, statsresultado);
    // A row gets image 0 when added, then 1 once its job has finished or 2 while it has not.
    for (const JobState& job : jobs.states)
        setJobImage(job.id, job.finished ? 1 : 2);
    const bool allFinished = jobs.finished == jobs.listed;

    TStats stats;
    stats.parseJSON(rclone.rc(QStringLiteral("core/stats"), QStringLiteral("{}")));
    LEstado1->setText(totalsLine(stats, jobs.listed));
    LEstado2->setText(countsLine(stats));
    LEstado3->setText(errorsLine(stats));
    MemoTransfiriendo->setPlainText(stats.transferring.join(QLatin1Char('\n')));
    // The daemon's last error is compared on each tick, so one that stays the same is listed once.
    // launchBackup clears lastError, so the same text is listed again in a new run.
    if (stats.lastError != lastError)
        showNewDaemonError(stats.lastError);
    showProgress(stats);

    if (!allFinished || !haciendocopia)
        return;
    // A post that failed is retried on the next tick; the block goes into the report once.
    if (!statisticsAppended) {
        // Built from the labels set earlier in this tick, so the report carries the figures shown
        // on the window.
        statsresultado << statisticsBlock(LEstado1->text(), LEstado2->text(), LEstado3->text(),
                                          shownErrors);
        statisticsAppended = true;
    }
    // An exception here leaves haciendocopia set and the next tick comes back to this call. A
    // returned value, true or false, ends the run and goes into the outcome.
    const bool delivered = sendNotification(reportText(statsresultado));
    // Cleared before the signal and close(), so a tick that fires during either cannot end the
    // same run twice.
    haciendocopia = false;
    RunOutcome outcome;
    outcome.trigger = runTrigger;
    outcome.started = runStarted;
    outcome.ended = QDateTime::currentDateTime();
    outcome.jobs = jobs.listed;
    outcome.errors = stats.errors;
    outcome.bytes = stats.bytes;
    outcome.reportDelivered = delivered;
    outcome.report = reportText(statsresultado);
    Q_EMIT runEnded(outcome);
    if (options.firstArgument == QStringLiteral("/Backup"))
        close();
}

void TFormPrincipal::showNewDaemonError(const QString& text) {
    shownErrors << text;
    MemoErrores->setPlainText(shownErrors.join(QLatin1Char('\n')));
    lastError = text;
}
