#pragma once

#include "app/daemon_session.h"
#include "backup/folder_scan.h"
#include "backup/job_poll.h"
#include "backup/run_daemon.h"
#include "backup/run_manifest.h"
#include "backup/run_outcome.h"
#include "backup/run_plan.h"
#include "backup/run_state.h"
#include "rc/rclone_rc.h"
#include "stats/stats.h"
#include "verify/mend_list.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// What a run is asked to copy, read from the settings when it starts.
struct BackupPlan {
    RunTrigger trigger = RunTrigger::Button;
    QDateTime started; // the run's start, which names its version folder; null: now
    QStringList folders;
    QString remoteRoot;     // the account's folder of this computer
    QString accountAddress; // the account's server, as the settings give it
    QString daemonLog;      // the daemon's log; empty: none
    QString computer;       // its name, which holds the version area
    QString exclude;
    // The days old versions are kept; 0: the run keeps none, and a good run removes them all.
    int keepVersionsDays = 0;
    QString marksFile; // where each folder's last good copy start is kept
    // The files to send again (what a verification found different, what a run could not
    // read): named in their folder's copy, each forgotten once a call has sent it.
    QString mendListFile;
    // The last record of what each folder held (backup/run_manifest.h), carried into the next
    // run's; empty: none kept, each record holds the folders copied well in its run only.
    QString manifestFile;
};

// How a job looks in the list of jobs: waiting, ended with an error (or refused, or lost),
// ended well, running; numbered as the window's pictures are.
enum class JobLamp { Waiting = 0, Failed = 1, Good = 2, Running = 3 };

// The figures of the status page, as the run report's statistics block also has them.
struct StatusLines {
    QString totals;
    QString counts;
    QString errors;
};

// A backup run against the daemon: its copy calls, its job ids, its report, its errors and its
// end. Its owner's clock calls tick() every half second (the window's, or a program's without
// one), so every daemon call of the program goes out one at a time in one order. Everything a
// person sees comes out as signals.
class BackupSession : public QObject {
    Q_OBJECT

  public:
    BackupSession(const TRcloneRC& rclone, const DaemonSession& daemon, QObject* parent = nullptr);

    // Starts the copies of `plan`; false, with nothing changed, while a run is in progress (a
    // second launch would empty its report). Throws AppError, with nothing changed, when the
    // computer's name cannot be its folder on the account (config/computer_name.h), and when the
    // daemon cannot be reached before any job; after that, a folder whose copy is refused (by
    // the daemon, or as an entry that is no full path: config/folder_list.h) gets its error in
    // the report and the launch goes on.
    bool start(const BackupPlan& plan);
    bool inProgress() const { return running; }
    QStringList reportLines() const { return running ? composeReport() : report; }
    const RunState& state() const { return run; }

    // One step: the run's daemon checked, the jobs polled, second calls started, the statistics
    // read and shown, and the run ended once every job has. Between runs it keeps showing the
    // statistics. False when the run ended because its daemon was lost: nothing more should be
    // asked of that daemon now. Throws what a daemon call throws.
    bool tick();
    // Whether a job of a running step has ended (or is no longer known) since the last tick:
    // asked of those jobs alone, so a run's next step and its end need not wait for a tick.
    // Throws what a daemon call throws.
    bool aRunningStepHasEnded() const;
    // The program is told to end mid-run (a logout, a shutdown): the jobs are stopped and the run
    // ends as interrupted.
    void interrupt();

  Q_SIGNALS:
    // Before its first copy call: the views of the last run are emptied.
    void started();
    void jobAdded(const QString& caption, std::int64_t jobId, JobLamp lamp);
    void jobLampChanged(std::int64_t jobId, JobLamp lamp);
    // The run's errors so far, the daemon's and those it cannot count (refused and lost jobs).
    void errorsChanged(const QStringList& errors);
    // What the run's folders hold that cannot be copied (pipes, sockets, devices).
    void notCopied(const QStringList& lines);
    void statusChanged(const StatusLines& lines);
    void transferringChanged(const QStringList& files);
    // At every tick of a run in progress, with the daemon's statistics.
    void progressed(const TStats& stats);
    // Once per run, with its outcome and report; nothing is recorded or delivered yet.
    void ended(const RunOutcome& outcome);
    // After `ended`, when the run ended because its daemon is gone (not replaced).
    void daemonLost();

  private:
    // What the run learnt of one folder before copying it.
    struct FolderRun {
        // Before the walk, on the run's clock: a change after it is newer than this copy, and
        // the folder's next mark.
        QDateTime walkStarted;
        FolderScan scan;
        QStringList notes;                  // its lines after its calls in the report
        QString excluded;                   // what the exclusion left out, for the report
        std::vector<FileDifference> resent; // files of the re-send list its named call takes
    };
    void planFolder(std::size_t row, const std::optional<QDateTime>& mark,
                    const std::vector<FileDifference>& toResend,
                    const std::vector<ScannedEntry>* recorded);
    QString listFile(std::size_t row, const QStringList& names);
    // Where the copies of `folder` replace go in this run's version area; empty: none kept.
    QString runBackupDir(const QString& folder) const;
    void startReadySteps();
    void sendStep(RunStep& step);
    // The step ends before its call: the report says why, and it counts as a refused job.
    void refuseStep(RunStep& step, const QString& reason);
    void takeJobStates(const JobPoll& jobs);
    QStringList notesOf(const QString& folder, const FolderScan& scan) const;
    void keepCopyMarks();
    QStringList composeReport() const;
    void showStatistics(const TStats& stats, int jobCount);
    void appendError(const QString& text);
    // An error the daemon gave, as a job's error (`byJob`) or as its last error: one failure told
    // both ways is listed once, and a call that could not connect to the account is said once
    // for the whole run.
    void listDaemonError(const QString& text, bool byJob);
    // A problem of the run itself, which the daemon cannot count.
    void listRunProblem(const QString& text);
    void showErrorCount();
    void failUnfinishedSteps(const QString& error);
    void endLostRun(RunDaemon daemon);
    void endRun(const TStats& stats);
    std::vector<FileDifference> takeResendList();
    void updateResendList();
    QStringList recordManifest();
    QDateTime runClockNow() const;

    const TRcloneRC& rclone;
    const DaemonSession& daemon;
    BackupPlan plan;
    RunState run;
    bool running = false;
    bool daemonGone = false; // the run ended because its daemon went away
    QStringList report;      // as composed at the run's end; while it runs, composeReport()
    QStringList preamble;    // lines after the header: files the run could not read
    std::vector<RunStep> steps;
    std::vector<FolderRun> folders;        // by the plan's folder row
    std::optional<RunManifest> lastRecord; // read at the start, carried into this run's record
    std::unique_ptr<QTemporaryDir> lists;  // the run's lists of files to send, private
    QElapsedTimer sinceStart;
    std::set<std::int64_t> ownJobIds; // the jobs of this program the daemon still lists
    QStringList errors;
    QString lastDaemonError;
    // Errors listed as the daemon's last error, and as a job's, not yet met told the other way.
    QStringList lastErrorsUnmatched;
    QStringList jobErrorsUnmatched;
    StatusLines status;
    double endedElapsed = 0; // the daemon's time of the last run at its end, shown until the next
};
