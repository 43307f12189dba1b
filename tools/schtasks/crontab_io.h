#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The crontab command's arguments that pick whose crontab a task goes to. "/RU SYSTEM" is
// root's crontab when we run as root, and our own otherwise (a user cannot reach root's);
// another name is that user's crontab; no /RU is our own.
QStringList crontabUserArguments(const QString& runAs, const QString& currentUser, bool isRoot);

// The crontab through the crontab command (QUORVANE_CRONTAB names another one), empty when
// the user has none yet. Throws AppError with the command's message when it fails.
QByteArray readCrontab(const QStringList& userArguments);

// Installs the whole text with one "crontab -", which replaces the table in one step.
void installCrontab(const QStringList& userArguments, const QByteArray& text);
