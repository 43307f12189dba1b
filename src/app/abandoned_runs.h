#pragma once

// A run whose program ended without recording its end (killed, crashed, the computer turned
// off) is settled by the next start: recorded as interrupted, and the daemon that may still be
// copying for it stopped.
#include "app/history_keeper.h"

#include <QStringList>

// Whether the program that recorded `run` under way still runs: its process runs and started
// no later than the run did (a process number is used again once its process is gone).
bool runStillGoing(const RunOutcome& run);

// Records every run of `underWay` whose program is gone as interrupted in `history`, stops its
// daemon when that still runs (a daemon of `settingsFile` that no run still going uses), and
// gives one message per run.
QStringList settleAbandonedRuns(const std::vector<RunOutcome>& underWay, HistoryKeeper& history,
                                const QString& settingsFile);
