#pragma once

#include "backup/copy_marks.h"
#include "backup/run_outcome.h"
#include "backup/run_report.h"
#include "stats/stats.h"

#include <QDateTime>
#include <cstdint>
#include <set>

// What the window keeps of the current (or last) backup run besides its report.
struct RunState {
    RunTrigger trigger = RunTrigger::Button;
    QDateTime started;
    std::int64_t daemonPid = 0; // the daemon whose job ids the run holds; 0 when unknown
    int folders = 0;
    int refusedJobs = 0;                  // copy calls the daemon refused
    int lostJobs = 0;                     // jobs lost with their daemon
    std::set<std::int64_t> failedJobs;    // jobs seen finished without success
    std::set<std::int64_t> succeededJobs; // jobs seen finished without error
    int listedDaemonErrors = 0;           // the daemon's errors on the run's list
    int runProblems = 0;                  // the run's own problems on its list
    bool interrupted = false;             // stopped because the program was told to end
    // A call of the run could not connect to the account: said once, and nothing more is asked
    // of the account at the run's end.
    bool accountUnreachable = false;
    QString versionFolder; // where the copies it replaces go (version_area.h); empty: none
    TStats lastStats;      // the daemon's figures at the last tick that had them

    int errors(int daemonErrors) const {
        return runErrorCount({daemonErrors, static_cast<int>(failedJobs.size()), listedDaemonErrors,
                              refusedJobs, lostJobs, runProblems});
    }
};
