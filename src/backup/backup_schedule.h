#pragma once

#include "backup/run_outcome.h"
#include "config/configuracion.h"

#include <QDateTime>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// The weekly schedule as the scheduled task runs it: on the days of the weekday mask (bits 0
// to 6 Monday to Sunday, bit 7 every day) at `start`, and, when `repeatHours` is above 0,
// again every `repeatHours` hours within the 24 hours after each start, past midnight too.
struct BackupSchedule {
    std::uint8_t days = 0;
    QTime start{0, 0};
    int repeatHours = 0;
};

// The schedule of the settings: the weekday mask, the start time and the repeat interval.
BackupSchedule scheduleOf(const TConfiguracion& configuracion);

// A scheduled start counts as missed only once it is this old, so the scheduled task's own
// run, started at that minute, comes first.
inline constexpr std::chrono::minutes catchUpGrace{5};

// The latest scheduled start at or before `now`; nothing when no day is scheduled.
std::optional<QDateTime> latestScheduledStart(const BackupSchedule& schedule, const QDateTime& now);

// The latest start of a backup that ran to its end: restores, runs interrupted before their
// end (a logout) and the run started at `failed` (one whose every job failed) do not count, so
// a scheduled start they were for is still missed.
std::optional<QDateTime> lastDoneRunStart(const std::vector<RunOutcome>& runs,
                                          const std::optional<QDateTime>& failed = {});

// Whether a scheduled start (at least catchUpGrace old) has passed since the last run started,
// so one run should make up for it. However many starts were missed, it is one run. With no
// run recorded yet nothing is known to be missed: the history begins with the first run.
bool missedRunDue(const BackupSchedule& schedule, const std::optional<QDateTime>& lastRunStart,
                  const QDateTime& now);

// The longest time between two consecutive scheduled starts; nothing when no day is scheduled.
std::optional<std::chrono::seconds> schedulePeriod(const BackupSchedule& schedule);

// Since when there has been no good backup, when that is longer than the schedule's period plus
// a day (7 days with no schedule): the end of the last good run, or the start of the oldest
// recorded run when none was good. Nothing while backups are current or no run is recorded.
// `runs` are newest first.
std::optional<QDateTime> unprotectedSince(const BackupSchedule& schedule,
                                          const std::vector<RunOutcome>& runs,
                                          const QDateTime& now);
