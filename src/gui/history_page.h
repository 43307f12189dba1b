#pragma once

#include "backup/run_history.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

class TFormPrincipal;
struct StartOptions;

// The window's side of the run history: records every run the window ends (whoever started
// it), shows the runs on "Historial", keeps the tray's tooltip and icon on the last backup,
// says at a run's end how it went, and once a minute starts one run for a missed scheduled
// start.
class RunHistoryUi : public QObject {
    Q_OBJECT

  public:
    RunHistoryUi(TFormPrincipal& form, const StartOptions& options);

    // The recorded runs, newest first, as read last.
    const std::vector<RunOutcome>& runs() const { return history.runs; }
    // Reads the history file again when it has changed (the weekly task writes it too), then
    // shows the runs and the tray's state.
    void refresh();
    // The tray's tooltip and icon from the runs and the clock; left alone during a run.
    void showTrayState();
    // The check of every minute: the history, the tray, and a missed run caught up.
    void minuteCheck();
    // Records a backup run as it ends, before its report goes out; then marks it delivered once
    // the report has. Each gives what went wrong, or a null text.
    QString record(const RunOutcome& run);
    QString markDelivered(const RunOutcome& run);

  Q_SIGNALS:
    // The runs were read anew (a chart of them redraws).
    void runsChanged();

  private:
    void programStarted();
    void recordRestore(const QString& accountPath, bool success, const QString& error,
                       const QDateTime& started);
    // A verification's line; a desktop message when it found differences.
    void recordVerification(const RunOutcome& verification);
    // The recorded backups, newest first, without the restores.
    std::vector<RunOutcome> backups() const;
    void announceRunEnd(const RunOutcome& run);
    void catchUpMissedRun();
    void showRuns();
    void showSelectedReport();
    QDateTime now() const;

    TFormPrincipal& form;
    std::function<QDateTime()> clock;
    bool trayAvailable;
    bool normalStart;
    RunHistory history;
    QDateTime readModified; // of the file as read last; invalid before the first read
    qint64 readSize = -1;
    bool skippedReported = false;
    bool readFailureReported = false;
    QIcon warningIcon;
    QTimer minuteTimer;
};
