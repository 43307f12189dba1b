#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// This computer's name; empty when the system does not tell it.
QString computerName();

// The locale whose number and time conventions the program shows and stores. Tests replace
// it with setUserLocale.
QLocale userLocale();
void setUserLocale(const QLocale& locale);
QChar decimalSeparator();
// The locale's long time format (Qt notation) without its time-zone part, so "HH:mm:ss t"
// gives "HH:mm:ss" and "H:mm:ss (t)" gives "H:mm:ss".
QString longTimeFormat();
// The same for any locale.
QString longTimeFormatOf(const QLocale& locale);

// The temporary folder: TEMP when set, else the system's (TMPDIR, else /tmp).
QString tempFolder();
// A new GUID in registry text form: braces, upper-case hex digits, hyphens (38 characters).
QString newGuidText();

// Whether there is a display for windows; without one, messages go to standard error.
bool hasDisplay();
