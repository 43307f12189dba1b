#pragma once

#include <QByteArray>
#include <QString>

// The desktop session's start entry for the program: "<userConfigFolder>/autostart/
// quorvane.desktop", which desktops following the XDG autostart rules run at login.
QString sessionStartEntryPath();

// The entry's text: starts the program at `programPath` (quoted for the entry's Exec line)
// with no switch, so it comes up in the tray.
QByteArray sessionStartEntry(const QString& programPath);

// Writes the entry (`on`) or removes it; throws AppError with a Spanish message when the file
// can be neither written nor removed.
void setSessionStart(bool on, const QString& programPath);
