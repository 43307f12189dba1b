#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program a task starts and its arguments, from the "/TR" value "'<program>' <arguments>".
struct TaskCommand {
    QString program;
    QStringList arguments;
};

// Reads "'<absolute path>'" optionally followed by blank-separated arguments; throws AppError
// for any other shape, since cron cannot start what we cannot name exactly.
TaskCommand parseTaskCommand(const QString& value);

// The command part of a cron line: starts the program in its own folder with no display, the
// way a scheduled run sees the desktop: cd '<folder>' && env -u DISPLAY -u WAYLAND_DISPLAY
// '<program>' <arguments>. Quoted for sh, with cron's "%" escaped. An absolute `configHome`
// goes along as XDG_CONFIG_HOME, so the task finds the files the window saved.
QByteArray cronCommand(const TaskCommand& command, const QString& configHome = {});

// One word for sh, in single quotes ('\'' for a single quote).
QByteArray shellQuote(const QByteArray& word);
