#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Each task lives in the crontab as one block of lines between two marker comments,
//   # BEGIN quorvane task <name>
//   ...
//   # END quorvane task <name>
// so that registering it again replaces exactly those lines and nothing else. Task names
// match ignoring the case of ASCII letters, as the scheduler's names do.

bool containsTaskBlock(const QByteArray& crontab, const QString& name);

// The crontab with the task's block holding these lines: in place of the old block, or
// appended when there was none. Every other line stays as it was, byte for byte. Throws
// AppError when a begin marker of the task has no end marker, rather than guess its extent.
QByteArray withTaskBlock(const QByteArray& crontab, const QString& name,
                         const QList<QByteArray>& lines);

// The crontab without the task's block (unchanged when it has none).
QByteArray withoutTaskBlock(const QByteArray& crontab, const QString& name);
