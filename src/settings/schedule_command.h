#pragma once

#include <QString>
#include <QTime>
#include <array>
#include <optional>

// The scheduler command line that registers the weekly task "Quorvane", which starts the
// program with "/Backup" on the ticked weekdays (Monday first) at the start time, and, when
// repetirbackup is greater than 0, again every repetirbackup hours within the 24 hours after
// each start.
QString buildScheduleCommand(const std::array<bool, 7>& weekdays, const QTime& startTime,
                             const QString& executablePath, int repetirbackup);

// Why the weekly task cannot start the program at this path, or nothing when it can: cron ends
// its line at a line break and takes a backslash as its own escape, so such a path would start
// something else. Any other character (blanks, quotes, "%") reaches cron intact.
std::optional<QString> scheduleProgramPathProblem(const QString& executablePath);

struct CommandResult;

// What went wrong when the scheduler command ran, naming the task; empty when it registered
// the task (ended by itself with status 0).
QString scheduleFailureMessage(const CommandResult& result);
