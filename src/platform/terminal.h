#pragma once

#include <QString>

// Whether standard error goes to a terminal (a person watching) rather than to a file, a pipe
// or nowhere (cron).
bool standardErrorIsTerminal();

// Writes one line to standard error at once, in the user's character set.
void writeStandardErrorLine(const QString& line);

// Writes text to standard output at once, in the user's character set.
void writeStandardOutput(const QString& text);
