/*
 * Shows the run history that the program keeps: a table, chart and report on the page, the tray's
 * rest look, and desktop messages. buildHistoryPage creates the widgets, and RunHistoryUi then
 * connects to the program, the history keeper and the table, so the widgets and ImageList1 must
 * exist before it is constructed. A refresh always updates the tray but redraws the page only when
 * the keeper says it has reread the history. The table and the report lookup share history.runs()
 * and match rows to runs by position alone.
 */
#include "gui/history_page.h"

#include "backup/run_summary.h"
#include "gui/artwork.h"
#include "gui/form_principal.h"
#include "gui/run_chart.h"
#include "platform/dialogs.h"
#include "restore/version_choice.h"
#include "stats/number_format.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A failed run's message stays until the user sees it; a good one goes by itself.
constexpr int failedMessageMs = 24 * 60 * 60 * 1000;
constexpr int goodMessageMs = 10 * 1000;
constexpr int lampGood = 2, lampFailed = 1; // in ImageList1

} // namespace

// TSHistorial must already exist, since its layout takes ownership of the widgets added here. The
// table and the report share the spare height equally (stretch 1 each), and the notice stays
// hidden until showRuns finds skipped lines.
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
    LAlcanceHistorial = new QLabel;
    LAlcanceHistorial->setObjectName(QStringLiteral("LAlcanceHistorial"));
    LAlcanceHistorial->setWordWrap(true);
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
    layout->addWidget(LAlcanceHistorial);
    layout->addWidget(LVHistorial, 1);
    layout->addWidget(MemoInforme, 1);
    layout->addWidget(buildVerifyPanel());
}

// As a child of the window this object goes with it at the latest. history refers to the keeper
// inside the program, so the program has to outlive the window, as the declaration order in main
// ensures.
RunHistoryUi::RunHistoryUi(TFormPrincipal& window)
    : QObject(&window), form(window), history(window.program.history),
      warningIcon(withWarningSign(window.ImageList1[0])) {
    // Every run ends here, whoever started it: the button, the weekly task, a catch-up or a
    // start handed over by another one.
    connect(&form.program, &Program::runEnded, this, &RunHistoryUi::announceRunEnd);
    connect(&form.program, &Program::verificationEnded, this, &RunHistoryUi::announceVerification);
    connect(&history, &HistoryKeeper::refreshed, this, &RunHistoryUi::refreshed);
    connect(form.LVHistorial, &QTreeWidget::itemSelectionChanged, this,
            &RunHistoryUi::showSelectedReport);
}

// Without a reread the rows stay untouched, which also keeps the user's selection and the report
// on view: showRuns would clear both.
void RunHistoryUi::refreshed(bool reread) {
    if (reread) {
        form.showMendState();
        showRuns();
    }
    showTrayState();
}

// Row n must stay run n of history.runs(), because showSelectedReport finds the report by row
// position. Sorting or filtering the rows would need the run's index stored in each row.
void RunHistoryUi::showRuns() {
    form.LVHistorial->clear();
    form.MemoInforme->clear();
    QList<QTreeWidgetItem*> rows;
    for (const RunOutcome& run : history.runs()) {
        // A negative keptVersions leaves the last cell blank, while 0 is shown as "0".
        auto* row = new QTreeWidgetItem(
            {shortDateTime(run.started), formatSeconds(static_cast<int>(run.durationSeconds())),
             QString::number(run.jobs), QString::number(run.errors), triggerText(run.trigger),
             run.keptVersions >= 0 ? QString::number(run.keptVersions) : QString()});
        row->setIcon(0, form.ImageList1[run.good() ? lampGood : lampFailed]);
        rows << row;
    }
    form.LVHistorial->addTopLevelItems(rows);
    // The table lists all of runs(), the chart just what backups() returns. setRuns expects the
    // newest first.
    const std::vector<RunOutcome> backupRuns = history.backups();
    form.GraficoCopias->setRuns(QList<RunOutcome>(backupRuns.begin(), backupRuns.end()));
    form.LAlcanceHistorial->setText(restoreReachText(history.runs()));

    const bool skipped = history.skippedLines() > 0;
    form.LHistorialAviso->setVisible(skipped);
    if (!skipped)
        return;
    const QString notice = QStringLiteral("El historial tiene %1 línea(s) dañada(s), que se han "
                                          "omitido (la primera es la línea %2).")
                               .arg(history.skippedLines())
                               .arg(history.firstSkippedLine());
    form.LHistorialAviso->setText(notice);
    // The label follows each reread, but the error box appears once in this object's lifetime,
    // even if the number of damaged lines changes later.
    if (!skippedReported) {
        skippedReported = true;
        showError(notice);
    }
}

void RunHistoryUi::showSelectedReport() {
    const QList<QTreeWidgetItem*> selected = form.LVHistorial->selectedItems();
    const int row =
        selected.isEmpty() ? -1 : form.LVHistorial->indexOfTopLevelItem(selected.first());
    // This check has to come before the cast below: with nothing selected row is -1, which as a
    // size_t would be a huge index.
    if (row < 0 || row >= static_cast<int>(history.runs().size())) {
        form.MemoInforme->clear();
        return;
    }
    // A copy, because replace() edits in place and the stored report must keep its "\r\n" line
    // ends.
    QString report = history.runs()[static_cast<std::size_t>(row)].report;
    form.MemoInforme->setPlainText(report.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void RunHistoryUi::showTrayState() {
    // The rest look: a run in progress shows its own progress on top of it.
    const TrayRest rest = history.trayRest();
    form.setTrayRest(rest.overdue ? warningIcon : form.ImageList1[0], rest.toolTip);
}

// Speaks up only when the verification counted errors. The text is the report's first line:
// "A\r\nB" gives "A".
void RunHistoryUi::announceVerification(const RunOutcome& verification) {
    if (!form.trayAvailable || verification.errors == 0)
        return;
    form.TrayIcon1->showMessage(QStringLiteral("Quorvane: la copia no coincide"),
                                verification.report.section(QStringLiteral("\r\n"), 0, 0),
                                QSystemTrayIcon::Warning, failedMessageMs);
}

void RunHistoryUi::announceRunEnd(const RunOutcome& run) {
    if (!form.trayAvailable)
        return;
    const RunEndMessage message = runEndMessage(run);
    form.TrayIcon1->showMessage(message.title, message.text,
                                message.failed ? QSystemTrayIcon::Critical
                                               : QSystemTrayIcon::Information,
                                message.failed ? failedMessageMs : goodMessageMs);
}
