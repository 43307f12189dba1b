#pragma once

#include "schtasks/task_request.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The lines of the task's crontab block: one cron line per group of starts, and a comment
// when the start time has seconds, which cron cannot keep.
QList<QByteArray> taskBlockLines(const TaskRequest& request);

struct CrontabUpdate {
    QByteArray crontab; // the whole new crontab
    QString message;    // what was done, for the user
};

// What the request makes of the crontab. A registration with no weekday removes the task, so
// that unticking every day stops the backups instead of leaving the old schedule. Throws
// AppError when the task exists and /F is not given, or when a task to delete does not exist.
CrontabUpdate updatedCrontab(const TaskRequest& request, const QByteArray& crontab);
