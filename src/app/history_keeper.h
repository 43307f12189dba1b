#pragma once

#include "backup/run_history.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TConfiguracion;

// The tray's look between runs: the last backup, and whether backups are overdue.
struct TrayRest {
    bool overdue = false;
    QString toolTip;
};

// The run history in its file: every run recorded as it ends, its report marked delivered once
// it is, the file read again whenever it changed (the weekly task writes it too), the tray's
// state between runs, and whether a missed scheduled run is due.
class HistoryKeeper : public QObject {
    Q_OBJECT

  public:
    HistoryKeeper(const TConfiguracion& settings, std::function<QDateTime()> clock);

    // The recorded runs, newest first, as read last.
    const std::vector<RunOutcome>& runs() const { return history.runs; }
    // The lines of the file that could not be read, as read last.
    int skippedLines() const { return history.skippedLines; }
    int firstSkippedLine() const { return history.firstSkippedLine; }
    // The recorded backups, newest first, without the restores and verifications.
    std::vector<RunOutcome> backups() const;

    // Reads the file again when it has changed. A file that cannot be read is said once, until
    // a read goes well again.
    void refresh();
    // Records a run as it ends, before its report goes out; then marks it delivered once the
    // report has. Each gives what went wrong (also: damaged lines moved out of the file), or a
    // null text.
    QString record(const RunOutcome& run);
    // Records a backup run as under way as it starts, by this program and `daemon`, so a kill
    // at any moment leaves it in the history; its end's record ends it. What went wrong, or a
    // null text.
    QString recordStart(RunTrigger trigger, const QDateTime& started, std::int64_t daemon);
    QString markDelivered(const RunOutcome& run);
    // A restore job's end, as a line of the history; what went wrong is shown.
    void recordRestore(const QString& accountPath, bool success, const QString& error,
                       const QDateTime& started);

    TrayRest trayRest() const;
    // Whether the schedule has a start the runs since have missed, the run started at `failed`
    // not counting ("Recuperar copias perdidas" and a folder to copy are the caller's to check).
    bool missedRunDue(const std::optional<QDateTime>& failed = {}) const;
    QDateTime now() const;

  Q_SIGNALS:
    // After every refresh; `reread` when the file was read anew.
    void refreshed(bool reread);

  private:
    const TConfiguracion& settings;
    std::function<QDateTime()> clock;
    RunHistory history;
    QDateTime readModified; // of the file as read last; invalid before the first read
    qint64 readSize = -1;
    bool readFailureReported = false;
};
