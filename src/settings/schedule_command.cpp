/*
 * Builds the command line that registers the weekly backup task, and words what can stand in its
 * way. scheduleProgramPathProblem judges the program's path from its text alone, while
 * scheduleFailureMessage reads the result of a command that has been run. Nothing here runs the
 * scheduler itself.
 */
#include "settings/schedule_command.h"

#include "common/control_characters.h"
#include "common/start_switches.h"
#include "platform/command_result.h"
#include "platform/process.h"

#include <QStringList>

namespace {

// In the order of the weekdays array, Monday first: dayList pairs the two by index, so Monday and
// Friday ticked give "MON,FRI".
const std::array<const char*, 7> dayCodes = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

QString dayList(const std::array<bool, 7>& weekdays) {
    QStringList codes;
    for (std::size_t day = 0; day < weekdays.size(); ++day) {
        if (weekdays[day])
            codes << QString::fromLatin1(dayCodes[day]);
    }
    return codes.join(u',');
}

} // namespace

QString buildScheduleCommand(const std::array<bool, 7>& weekdays, const QTime& startTime,
                             const QString& executablePath, int repetirbackup) {
    // QTime's format patterns give plain digits whatever the locale.
    // The task's command as one argument: a quote in the path is escaped, so the scheduler gets
    // the path as it is.
    const QString task = u'\'' + executablePath + QStringLiteral("' ") + backupSwitch;
    // /F replaces a task of the same name without asking, so saving the settings again updates the
    // task.
    QString command = QStringLiteral("schtasks /create /SC WEEKLY /D ") + dayList(weekdays) +
                      QStringLiteral("  /TN Quorvane /ST ") +
                      startTime.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" /TR ") +
                      quoteArgument(task) + QStringLiteral(" /RL HIGHEST /RU SYSTEM /F /IT");
    // Zero or a negative number leaves out the repetition, and the task runs once on each chosen
    // day.
    if (repetirbackup > 0) {
        // 64 bits: a huge number of hours must not wrap into a negative interval.
        const qint64 minutes = qint64(repetirbackup) * 60;
        // /RI counts in minutes and /DU in hours and minutes: 6 hours become "/DU 24:00 /RI 360".
        command += QStringLiteral(" /DU 24:00 /RI ") + QString::number(minutes);
    }
    return command;
}

std::optional<QString> scheduleProgramPathProblem(const QString& executablePath) {
    // Tested first, so a path with both a control character and a backslash gets this message.
    if (hasControlCharacter(executablePath))
        return QStringLiteral("No se ha registrado la copia programada \"Quorvane\": la ruta del "
                              "programa tiene un salto de línea u otro carácter de control. "
                              "Mueva el programa a una carpeta de nombre normal.");
    if (executablePath.contains(u'\\'))
        return QStringLiteral("No se ha registrado la copia programada \"Quorvane\": la ruta del "
                              "programa tiene una barra invertida (\\), que el programador (cron) "
                              "no respeta. Mueva el programa a una carpeta sin ella.");
    return std::nullopt;
}

QString scheduleFailureMessage(const CommandResult& result) {
    QString cause;
    // The order matters: the exit code is looked at only for a command that started and finished.
    // The scheduler's own output is preferred as the cause, and the code is named when that output
    // is blank.
    if (!result.started)
        cause = QStringLiteral("no se pudo ejecutar el programador de tareas (schtasks)");
    else if (!result.finished)
        cause = QStringLiteral("el programador de tareas no terminó a tiempo");
    else if (result.exitCode != 0)
        cause = result.output.trimmed().isEmpty()
                    ? QStringLiteral("el programador de tareas terminó con el código %1")
                          .arg(result.exitCode)
                    : result.output.trimmed();
    // Each failure above sets a text, so an empty cause means status 0, whatever the command
    // printed.
    if (cause.isEmpty())
        return {};
    return QStringLiteral("No se ha registrado la copia programada \"Quorvane\": ") + cause;
}
