#pragma once

#include "app/backup_session.h"
#include "app/daemon_life.h"
#include "app/daemon_session.h"
#include "app/history_keeper.h"
#include "app/report_outbox.h"
#include "app/start_options.h"
#include "app/update_session.h"
#include "backup/exit_status.h"
#include "backup/run_outcome.h"
#include "config/configuracion.h"
#include "rc/rclone_rc.h"
#include "restore/restore_job.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

// The program apart from its window: the settings, the daemon, the backup run and its report,
// restores, verifications, updates and the history, from the start to the exit status. A
// windowless start ("/Backup", "/Actualiza", "/Restaurar", "/Verificar") is this alone; a
// normal start adds the window, which paints what this signals and forwards its buttons here.
class Program : public QObject {
    Q_OBJECT

  public:
    explicit Program(const StartOptions& options);
    ~Program() override;

    const StartOptions& startOptions() const { return options; }
    // The start sequence: the settings read (then `settingsLoaded`), the daemon answering, its
    // bandwidth, then what the start's switch asks for. A failed step is shown and ends an
    // unattended start at once with the status that says why.
    void start();
    // Whether the program has been told to end (possibly before the event loop runs).
    bool ended() const { return programEnded; }
    // How an unattended start or run ended, for the exit status (Good otherwise).
    ExitStatus exitStatus() const { return exitCode; }
    // A normal end: the daemon stops once it is idle, and the event loop ends.
    void close();
    // The program is told to end from outside (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown,
    // Ctrl+C): a run in progress is stopped and recorded as interrupted, its report kept, and
    // our daemon stopped whatever it runs.
    void closeOnSignal();
    // "/Restaurar" and "/Verificar" in a program started for them: the settings, the daemon as
    // the start sequence starts it, the work with its lines on standard error, and the end.
    ExitStatus restoreAndEnd(const QStringList& arguments);
    ExitStatus verifyAndEnd();
    // Whether the window is on screen, which the daemon's start asks; none: never.
    void setWindowShown(std::function<bool()> shown) { windowShown = std::move(shown); }

    // The half-second clock: the bandwidth's timetable, the run, the restores, one daemon call
    // at a time. A tick's error is shown once until a tick goes well.
    void tick();
    // Between ticks: a tick at once when a job of the run in progress has ended.
    void watchRun();
    const QTimer& tickTimer() const { return ticker; }
    // The check of every minute in a normal start: the history, and a missed run caught up.
    void minuteCheck();

    // Whether a backup run started and, when none did (said why), the status that tells why.
    struct RunStart {
        bool started = false;
        ExitStatus refusal = ExitStatus::Good;
        explicit operator bool() const { return started; }
    };
    // Starts a backup run of the saved folders; a daemon lost meanwhile is started again first.
    RunStart startBackupRun(RunTrigger trigger);
    bool backupInProgress() const { return backupSession.inProgress(); }
    ReportAddress reportAddress() const;
    // Gives "Ancho de banda" to the daemon; a refused value is shown as an error.
    void applyBandwidth();

    // "/Restaurar <folder> <target> [AAAA-MM-DD[ HH:MM]]": restores this computer's copy of the
    // folder into <target>/<its name>, as it is or as it was at that date, waiting for the
    // copy; every line of progress goes to `lineSink`.
    ExitStatus runRestore(const QStringList& arguments,
                          const std::function<void(const QString&)>& lineSink);
    // A restore job watched by the tick apart from any backup run, until it ends.
    void trackRestoreJob(std::int64_t jobId, const QString& accountPath, const QString& kept = {});
    // A restore's end, told and recorded: a watched job's, or one the window waited for.
    void finishRestore(const QString& accountPath, const RestoreResult& result,
                       const QDateTime& started, const QString& kept = {});

    // A verification: the folders compared with their copies on the account, a sample of
    // `sampleBound` bytes compared byte by byte; its lines go to `lineSink` and out as
    // `verificationLine`, its result to the history and the files that differ to the mend list.
    ExitStatus runVerification(std::int64_t sampleBound,
                               const std::function<void(const QString&)>& lineSink);
    // How many files wait to be sent again at the next run.
    std::size_t mendCount() const;

    // Starts an update check, whose waits for the site run off this thread; `finished` gets
    // how it ended, after a started installer with the program ending.
    void checkUpdates(bool silent, const UpdateSession::Finished& finished);
    // The silent check, here or handed over by another start; what went wrong goes to `say`,
    // the exit status to `finished`.
    void silentUpdateCheck(const std::function<void(const QString&)>& say,
                           const std::function<void(ExitStatus)>& finished);

    // Read from the files folder (`configuracion.ruta`); the program's own folder, with the
    // daemon's executable and version.ini, is `configuracion.rutaPrograma`.
    TConfiguracion configuracion;
    // No port until a daemon is connected: a call before then goes nowhere.
    TRcloneRC rclone{0};
    // The daemon's start and stop, and the typed calls to it, through `rclone`.
    DaemonLife daemonLife{rclone};
    DaemonSession daemonSession{rclone};
    BackupSession backupSession{rclone, daemonSession};
    // The run reports on their way out, off this thread.
    ReportOutbox reportOutbox;
    UpdateSession updates;
    HistoryKeeper history;

  Q_SIGNALS:
    // The settings were read: a window shows them.
    void settingsLoaded();
    // The program ends: a window goes with it.
    void programEnding();
    // Once per run, when its report has been handed on.
    void runEnded(const RunOutcome& outcome);
    // At every tick while a run is in progress, with the daemon's statistics.
    void runProgressed(const TStats& stats);
    // A restore job's entry among the jobs, its lamp, and its lines.
    void restoreJobAdded(const QString& caption, std::int64_t jobId);
    void restoreJobLampChanged(std::int64_t jobId, JobLamp lamp);
    void restoreLine(const QString& line);
    // Once per restore job, when the tick sees it end (it goes to the history).
    void restoreEnded(const QString& accountPath, bool success, const QString& error,
                      const QDateTime& started);
    // A verification's progress and outcome, and its line of the history.
    void verifyingChanged(bool verifying);
    void verificationLine(const QString& line);
    void verificationEnded(const RunOutcome& outcome);
    // The files waiting to be sent again may have changed.
    void mendListChanged();

  private:
    void loadSettings();
    void runStartSequence();
    void settleAbandonedRuns();
    QString restartLostDaemonWhenDue();
    RunStart refuseRun(ExitStatus status);
    void connectDaemon();
    void failStart(const QString& message, ExitStatus status);
    void endWithoutClosing(ExitStatus status);
    void endProgram();
    ExitStatus runWithoutWindow(const std::function<ExitStatus()>& work);
    void runTick();
    void connectBackupSession();
    // Records the run and sends its report; once the report is delivered or kept, the run's end
    // is handed on with its status, and then what went wrong is shown.
    void handOnRunEnd(RunOutcome outcome);
    void finishRunEnd(const RunOutcome& outcome, const QStringList& messages);
    void endUnattendedRun(ExitStatus status);
    // Starts a daemon in place of a lost one; what went wrong, or a null text.
    QString restartLostDaemon();
    bool daemonGone() const;
    void followBandwidthTimetable();
    void pollRestoreJobs();
    void catchUpMissedRun();
    // After a scheduled run without errors, when "Verificar tras cada copia programada" is ticked:
    // a verification with a small sample.
    void verifyAfterScheduledRun(const RunOutcome& run);
    void runUnattendedUpdate();

    StartOptions options;
    std::function<bool()> windowShown;
    bool programEnded = false;
    bool closeHandled = false;
    ExitStatus exitCode = ExitStatus::Good;
    QTimer ticker;
    QTimer runWatch; // while a run is under way, between ticks
    QTimer minuteTimer;

    // The tick: whether one is under way, the last tick error shown, and whether a lost
    // daemon has been started again since the last good tick.
    bool tickRunning = false;
    QString shownTickError;
    // A daemon that could not be started again is tried again after a pause that grows.
    std::chrono::seconds restartPause{0};
    QDateTime restartDue;
    // Why the settings or the folder list could not be read (a null text when they were):
    // nothing is then asked of any daemon, and none is started. Whether a daemon's place was set.
    QString settingsProblem;
    bool daemonConnected = false;
    // The start of the last catch-up, when none of its jobs ended well: tried again later.
    std::optional<QDateTime> failedCatchUp;

    // Restore jobs, apart from any backup run: job id to the account path restored and when.
    struct RestoreJob {
        QString accountPath;
        QDateTime started;
        QString kept; // what its end line says of existing files left alone
    };
    std::map<std::int64_t, RestoreJob> restoreJobs;
    bool verifying = false;
};

// Lets the program's events run for a moment while a restore or a verification is waited for.
void pauseWithEvents();
