// A backup run on the window: the "Backup" button, and the run's views painted from its session.
#include "gui/form_principal.h"
#include "stats/stats.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

// Asks the program for a backup run and paints what the run reports. The button changes no view
// itself; the views follow the signals that connectBackupSession wires from the session and the
// program. Backup and restore jobs enter one list through addJobEntry, which keeps the job's id in
// the entry so that setJobImage can find it again.
void TFormPrincipal::BBackupClick() {
    program.startBackupRun(RunTrigger::Button);
}

// The constructor calls it after buildFrame, as the slots paint controls that are null until then.
void TFormPrincipal::connectBackupSession() {
    const BackupSession* session = &program.backupSession;
    connect(session, &BackupSession::started, this, [this] {
        MemoErrores->clear();
        MemoNoCopiados->clear();
        LabelNoCopiados->setVisible(false);
        MemoNoCopiados->setVisible(false);
    });
    connect(session, &BackupSession::jobAdded, this,
            [this](const QString& caption, std::int64_t jobId, JobLamp lamp) {
                addJobEntry(caption, jobId, static_cast<int>(lamp));
            });
    connect(
        session, &BackupSession::jobLampChanged, this,
        [this](std::int64_t jobId, JobLamp lamp) { setJobImage(jobId, static_cast<int>(lamp)); });
    connect(session, &BackupSession::errorsChanged, this, [this](const QStringList& errors) {
        MemoErrores->setPlainText(errors.join(QLatin1Char('\n')));
    });
    // Lines add up here over a run, whereas errorsChanged replaces its whole text; the next start
    // clears and hides them.
    connect(session, &BackupSession::notCopied, this, [this](const QStringList& lines) {
        MemoNoCopiados->appendPlainText(lines.join(u'\n'));
        LabelNoCopiados->setVisible(true);
        MemoNoCopiados->setVisible(true);
    });
    connect(session, &BackupSession::statusChanged, this, [this](const StatusLines& lines) {
        LEstado1->setText(lines.totals);
        LEstado2->setText(lines.counts);
        LEstado3->setText(lines.errors);
    });
    connect(session, &BackupSession::transferringChanged, this, [this](const QStringList& files) {
        MemoTransfiriendo->setPlainText(files.join(QLatin1Char('\n')));
    });
    connect(&program, &Program::runProgressed, this,
            [this](const TStats& stats) { showProgress(stats); });
    // Restore jobs share the list of jobs.
    connect(&program, &Program::restoreJobAdded, this,
            [this](const QString& caption, std::int64_t jobId) { addJobEntry(caption, jobId); });
    connect(
        &program, &Program::restoreJobLampChanged, this,
        [this](std::int64_t jobId, JobLamp lamp) { setJobImage(jobId, static_cast<int>(lamp)); });
}

// `image` must be 0 to 3, as indexing ImageList1 is unchecked; restore jobs take the default 0,
// the cloud.
void TFormPrincipal::addJobEntry(const QString& caption, std::int64_t jobId, int image) {
    auto* entry = new QListWidgetItem(ImageList1[image], caption);
    entry->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(jobId));
    LVTrabajos->addItem(entry);
}

// The list is sorted, so a job's row can shift as others arrive; hence the search by id. An
// unknown id changes nothing.
void TFormPrincipal::setJobImage(std::int64_t jobId, int image) {
    for (int row = 0; row < LVTrabajos->count(); ++row) {
        QListWidgetItem* entry = LVTrabajos->item(row);
        if (entry->data(Qt::UserRole).toLongLong() == jobId)
            entry->setIcon(ImageList1[image]);
    }
}
