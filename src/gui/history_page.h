#pragma once

#include "app/history_keeper.h"

#include <QIcon>
#include <QObject>

class TFormPrincipal;

// The window's side of the run history: the runs on "Historial" with the chart and the report
// of the one selected, the tray's tooltip and icon on the last backup, and a desktop message
// at a run's end and when a verification finds differences. The program keeps the history.
class RunHistoryUi : public QObject {
    Q_OBJECT

  public:
    explicit RunHistoryUi(TFormPrincipal& form);

  private:
    void refreshed(bool reread);
    void showTrayState();
    void announceRunEnd(const RunOutcome& run);
    void announceVerification(const RunOutcome& verification);
    void showRuns();
    void showSelectedReport();

    TFormPrincipal& form;
    const HistoryKeeper& history;
    bool skippedReported = false;
    QIcon warningIcon;
};
