/*
 * Turns a parsed request and the current crontab text into the new text and a message, without
 * running anything itself. Creating and deleting first check whether the task's block exists, then
 * leave the editing to the block functions. The caller installs the result.
 */
#include "schtasks/crontab_update.h"

#include "common/errors.h"
#include "schtasks/crontab_blocks.h"

namespace {

QByteArray twoDigits(int number) {
    return QByteArray::number(number).rightJustified(2, '0');
}

CrontabUpdate created(const TaskRequest& request, const QByteArray& crontab) {
    // This comes before the check for an existing task, so clearing the days needs no /F and
    // succeeds even when there is no such task.
    if (request.days.empty())
        return {withoutTaskBlock(crontab, request.name),
                QStringLiteral("No weekday is chosen: the scheduled task \"%1\" is removed.")
                    .arg(request.name)};
    if (containsTaskBlock(crontab, request.name) && !request.force)
        throw AppError(QStringLiteral("The task \"%1\" already exists; use /F to replace it.")
                           .arg(request.name));
    return {withTaskBlock(crontab, request.name, taskBlockLines(request)),
            QStringLiteral("The scheduled task \"%1\" has successfully been created.")
                .arg(request.name)};
}

CrontabUpdate deleted(const TaskRequest& request, const QByteArray& crontab) {
    // withoutTaskBlock returns the text unchanged for an unknown name, so the missing task has to
    // be noticed here.
    if (!containsTaskBlock(crontab, request.name))
        throw AppError(QStringLiteral("The task \"%1\" does not exist.").arg(request.name));
    return {
        withoutTaskBlock(crontab, request.name),
        QStringLiteral("The scheduled task \"%1\" was successfully deleted.").arg(request.name)};
}

} // namespace

QList<QByteArray> taskBlockLines(const TaskRequest& request) {
    QList<QByteArray> lines;
    // A start at 21:30:15 arrives as minute 1290 and second 15: 1290 / 60 is 21 and 1290 % 60 is
    // 30, so the comment names 21:30 as the real start.
    if (request.startSecond != 0) {
        const QByteArray hhmm = twoDigits(request.startMinuteOfDay / 60) + ':' +
                                twoDigits(request.startMinuteOfDay % 60);
        lines << "# Starts at " + hhmm + " instead of " + hhmm + ':' +
                     twoDigits(request.startSecond) + ": cron starts tasks on whole minutes.";
    }
    const QByteArray command = cronCommand(request.command, request.configHome);
    const auto triggers =
        weeklyTriggers(request.days, request.startMinuteOfDay, request.repetition);
    // Each group of starts repeats the same command. Monday and Friday at 21:30 need just one
    // line, beginning "30 21 * * 1,5".
    for (const QByteArray& timeFields : cronTimeFields(triggers))
        lines << timeFields + ' ' + command;
    return lines;
}

CrontabUpdate updatedCrontab(const TaskRequest& request, const QByteArray& crontab) {
    return request.action == TaskRequest::Action::Create ? created(request, crontab)
                                                         : deleted(request, crontab);
}
