#pragma once

#include "schtasks/task_command.h"
#include "schtasks/weekly_triggers.h"

#include <QString>
#include <QStringList>
#include <optional>

// What one schtasks command line asks for.
struct TaskRequest {
    enum class Action { Create, Delete };
    Action action = Action::Create;
    QString name;                         // /TN
    WeekdaySet days;                      // /D; empty when blank or not given
    int startMinuteOfDay = 0;             // /ST, whole minutes
    int startSecond = 0;                  // /ST seconds, which cron cannot express
    TaskCommand command;                  // /TR
    bool force = false;                   // /F: replace an existing task
    QString runAs;                        // /RU; empty when not given
    std::optional<Repetition> repetition; // /RI with /DU
    // The registering user's XDG_CONFIG_HOME (empty when unset): an installed program keeps its
    // files under it, and cron starts the task without the session's environment.
    QString configHome;
};

// Reads the arguments after the program name:
//   /create /SC WEEKLY /D <days> /TN <name> /ST HH:mm[:ss] /TR <command> [/RL HIGHEST|LIMITED]
//           [/RU <user>] [/F] [/IT] [/DU HH:mm /RI <minutes>]
//   /delete /TN <name> [/RU <user>] [/F]
// Options and values are case-insensitive, in any order after the verb. Throws AppError with
// a message for the user on anything malformed.
TaskRequest parseTaskRequest(const QStringList& arguments);
