#pragma once

#include <QString>
#include <QTime>
#include <array>

// The scheduler command line that registers the weekly task "Quorvane", which starts the
// program with "/Backup" on the ticked weekdays (Monday first) at the start time, and, when
// repetirbackup is greater than 0, again every repetirbackup hours within the 24 hours after
// each start.
QString buildScheduleCommand(const std::array<bool, 7>& weekdays, const QTime& startTime,
                             const QString& executablePath, int repetirbackup);

struct CommandResult;

// What went wrong when the scheduler command ran, naming the task; empty when it registered
// the task (ended by itself with status 0).
QString scheduleFailureMessage(const CommandResult& result);
