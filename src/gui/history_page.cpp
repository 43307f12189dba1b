#include "gui/history_page.h"

#include "backup/backup_schedule.h"
#include "backup/run_summary.h"
#include "gui/artwork.h"
#include "gui/form_principal.h"
#include "gui/run_chart.h"
#include "platform/dialogs.h"
#include "rc/daemon_control.h"
#include "restore/restore_plan.h"
#include "stats/number_format.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// A failed run's message stays until the user sees it; a good one goes by itself.
constexpr int failedMessageMs = 24 * 60 * 60 * 1000;
constexpr int goodMessageMs = 10 * 1000;
constexpr int lampGood = 2, lampFailed = 1; // in ImageList1

} // namespace

void TFormPrincipal::buildHistoryPage() {
    PanelGrafico = new QWidget;
    PanelGrafico->setObjectName(QStringLiteral("PanelGrafico"));
    auto* chartLayout = new QVBoxLayout(PanelGrafico);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    GraficoCopias = new RunChart;
    GraficoCopias->setObjectName(QStringLiteral("GraficoCopias"));
    chartLayout->addWidget(GraficoCopias);
    LHistorialAviso = new QLabel;
    LHistorialAviso->setObjectName(QStringLiteral("LHistorialAviso"));
    LHistorialAviso->setWordWrap(true);
    LHistorialAviso->hide();
    LVHistorial = new QTreeWidget;
    LVHistorial->setObjectName(QStringLiteral("LVHistorial"));
    LVHistorial->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Duración"),
                                  QStringLiteral("Trabajos"), QStringLiteral("Errores"),
                                  QStringLiteral("Inicio"), QStringLiteral("Versiones")});
    LVHistorial->setRootIsDecorated(false);
    LVHistorial->setSelectionMode(QAbstractItemView::SingleSelection);
    LVHistorial->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    MemoInforme = new QPlainTextEdit;
    MemoInforme->setObjectName(QStringLiteral("MemoInforme"));
    MemoInforme->setReadOnly(true);

    auto* layout = new QVBoxLayout(TSHistorial);
    layout->setContentsMargins(24, 24, 24, 8);
    layout->addWidget(PanelGrafico);
    layout->addWidget(LHistorialAviso);
    layout->addWidget(LVHistorial, 1);
    layout->addWidget(MemoInforme, 1);
    layout->addWidget(buildVerifyPanel());
}

RunHistoryUi::RunHistoryUi(TFormPrincipal& window, const StartOptions& options)
    : QObject(&window), form(window), clock(options.clock), trayAvailable(options.trayAvailable),
      normalStart(!options.unattended() && !options.verifyCommand()),
      warningIcon(withWarningSign(window.ImageList1[0])) {
    // Every run ends here, whoever started it: the button, the weekly task, a catch-up or a
    // start handed over by another one.
    connect(&form, &TFormPrincipal::runEnded, this, &RunHistoryUi::announceRunEnd);
    connect(&form, &TFormPrincipal::restoreEnded, this, &RunHistoryUi::recordRestore);
    connect(&form, &TFormPrincipal::verificationEnded, this, &RunHistoryUi::recordVerification);
    connect(form.LVHistorial, &QTreeWidget::itemSelectionChanged, this,
            &RunHistoryUi::showSelectedReport);
    minuteTimer.setInterval(60 * 1000);
    connect(&minuteTimer, &QTimer::timeout, this, &RunHistoryUi::minuteCheck);
    // Once the start sequence has run (the settings read, the daemon answering).
    QTimer::singleShot(0, this, &RunHistoryUi::programStarted);
}

QDateTime RunHistoryUi::now() const {
    return clock ? clock() : QDateTime::currentDateTime();
}

void RunHistoryUi::programStarted() {
    if (form.programEnded() || !normalStart)
        return;
    minuteCheck();
    minuteTimer.start();
}

void RunHistoryUi::minuteCheck() {
    refresh();
    catchUpMissedRun();
}

void RunHistoryUi::refresh() {
    const QString path = form.configuracion.historyPath();
    const QFileInfo file(path);
    const QDateTime modified = file.exists() ? file.lastModified() : QDateTime();
    const qint64 size = file.exists() ? file.size() : -1;
    if (readModified.isValid() && modified == readModified && size == readSize) {
        showTrayState(); // the clock alone may make backups overdue
        return;
    }
    QString reason;
    if (!readRunHistory(path, history, &reason)) {
        // Asked again every minute: said once, not once a minute.
        if (!readFailureReported)
            showError(QStringLiteral("No se puede leer el historial ") + path +
                      QStringLiteral(": ") + reason);
        readFailureReported = true;
        return;
    }
    readFailureReported = false;
    form.showMendState();
    readModified = modified.isValid() ? modified : QDateTime::fromMSecsSinceEpoch(0);
    readSize = size;
    showRuns();
    showTrayState();
    Q_EMIT runsChanged();
}

void RunHistoryUi::showRuns() {
    form.LVHistorial->clear();
    form.MemoInforme->clear();
    QList<QTreeWidgetItem*> rows;
    for (const RunOutcome& run : history.runs) {
        auto* row = new QTreeWidgetItem(
            {shortDateTime(run.started), formatSeconds(static_cast<int>(run.durationSeconds())),
             QString::number(run.jobs), QString::number(run.errors), triggerText(run.trigger),
             run.keptVersions >= 0 ? QString::number(run.keptVersions) : QString()});
        row->setIcon(0, form.ImageList1[run.good() ? lampGood : lampFailed]);
        rows << row;
    }
    form.LVHistorial->addTopLevelItems(rows);
    const std::vector<RunOutcome> backupRuns = backups();
    form.GraficoCopias->setRuns(QList<RunOutcome>(backupRuns.begin(), backupRuns.end()));

    const bool skipped = history.skippedLines > 0;
    form.LHistorialAviso->setVisible(skipped);
    if (!skipped)
        return;
    const QString notice = QStringLiteral("El historial tiene %1 línea(s) dañada(s), que se han "
                                          "omitido (la primera es la línea %2).")
                               .arg(history.skippedLines)
                               .arg(history.firstSkippedLine);
    form.LHistorialAviso->setText(notice);
    if (!skippedReported) {
        skippedReported = true;
        showError(notice);
    }
}

void RunHistoryUi::showSelectedReport() {
    const QList<QTreeWidgetItem*> selected = form.LVHistorial->selectedItems();
    const int row =
        selected.isEmpty() ? -1 : form.LVHistorial->indexOfTopLevelItem(selected.first());
    if (row < 0 || row >= static_cast<int>(history.runs.size())) {
        form.MemoInforme->clear();
        return;
    }
    QString report = history.runs[static_cast<std::size_t>(row)].report;
    form.MemoInforme->setPlainText(report.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void RunHistoryUi::showTrayState() {
    // The rest look: a run in progress shows its own progress on top of it.
    const std::vector<RunOutcome> backupRuns = backups();
    const std::optional<QDateTime> since =
        unprotectedSince(scheduleOf(form.configuracion), backupRuns, now());
    form.setTrayRest(since ? warningIcon : form.ImageList1[0],
                     lastBackupToolTip(backupRuns.empty() ? nullptr : &backupRuns.front(), since));
}

void RunHistoryUi::recordRestore(const QString& accountPath, bool success, const QString& error,
                                 const QDateTime& started) {
    RunOutcome restore;
    restore.trigger = RunTrigger::Restore;
    restore.started = started;
    restore.ended = now();
    restore.jobs = 1;
    restore.errors = success ? 0 : 1;
    restore.reportDelivered = true; // a restore posts no report
    restore.report = restoreEndLine(accountPath, success, error);
    if (const QString failure = record(restore); !failure.isNull())
        showError(failure);
}

void RunHistoryUi::recordVerification(const RunOutcome& verification) {
    if (const QString failure = record(verification); !failure.isNull())
        showError(failure);
    if (!trayAvailable || verification.errors == 0)
        return;
    form.TrayIcon1->showMessage(QStringLiteral("Quorvane: la copia no coincide"),
                                verification.report.section(QStringLiteral("\r\n"), 0, 0),
                                QSystemTrayIcon::Warning, failedMessageMs);
}

QString RunHistoryUi::record(const RunOutcome& run) {
    QString reason;
    const bool recorded = appendRunHistory(form.configuracion.historyPath(), run, &reason);
    refresh();
    return recorded ? QString()
                    : QStringLiteral("No se ha podido guardar la copia en el historial: ") + reason;
}

QString RunHistoryUi::markDelivered(const RunOutcome& run) {
    QString reason;
    const bool marked = markRunDelivered(form.configuracion.historyPath(), run, &reason);
    refresh();
    return marked ? QString()
                  : QStringLiteral("No se ha podido anotar en el historial que el informe se "
                                   "ha enviado: ") +
                        reason;
}

std::vector<RunOutcome> RunHistoryUi::backups() const {
    std::vector<RunOutcome> backupRuns;
    std::copy_if(history.runs.begin(), history.runs.end(), std::back_inserter(backupRuns),
                 [](const RunOutcome& run) { return run.isBackup(); });
    return backupRuns;
}

void RunHistoryUi::announceRunEnd(const RunOutcome& run) {
    if (!trayAvailable)
        return;
    const RunEndMessage message = runEndMessage(run);
    form.TrayIcon1->showMessage(message.title, message.text,
                                message.failed ? QSystemTrayIcon::Critical
                                               : QSystemTrayIcon::Information,
                                message.failed ? failedMessageMs : goodMessageMs);
}

void RunHistoryUi::catchUpMissedRun() {
    if (!normalStart || form.programEnded() || form.backupInProgress() ||
        !form.configuracion.recuperarPerdidas || form.ListBoxCarpetas->count() == 0)
        return;
    if (!missedRunDue(scheduleOf(form.configuracion), lastDoneRunStart(history.runs), now()))
        return;
    try {
        // Another start of the program may be running a backup on the same daemon.
        if (!isDaemonIdle(form.rclone))
            return;
    } catch (const std::exception&) {
        return; // asked again in a minute
    }
    form.startBackupRun(RunTrigger::CaughtUp);
}
