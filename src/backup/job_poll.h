#pragma once

#include "rc/rclone_rc.h"

#include <QStringList>
#include <cstdint>
#include <set>
#include <vector>

struct JobState {
    std::int64_t id;
    bool finished;
    bool failed;    // finished without success
    QString error;  // the job's error text, when it failed
    QString result; // once finished: its lines for the run report (jobResultText)
};

// What one tick learnt of the jobs this program started.
struct JobPoll {
    int listed = 0;   // own jobs the daemon still lists and knows
    int finished = 0; // of those, the finished ones
    std::vector<JobState> states;
};

// Asks "job/list", then "job/status" only for the listed jobs that this program started: the
// daemon lists every call of the last minute as a job, the monitor's own calls included, so
// polling every listed id would feed on itself. A job the daemon no longer knows counts as
// not listed, and ids no longer listed are forgotten.
JobPoll pollOwnJobs(const TRcloneRC& rclone, std::set<std::int64_t>& ownJobIds);

// The placeholder of every finished job of `poll` in `report` replaced by its result.
void fillFinishedJobs(QStringList& report, const JobPoll& poll);
