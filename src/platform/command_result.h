#pragma once

#include <QString>

// How a command that the program waited for ended.
struct CommandResult {
    bool started = false;  // the program could be found and started
    bool finished = false; // it ended by itself within the limit
    int exitCode = -1;
    QString output; // standard output, then standard error, as the command wrote them
};

// Runs a command line (split and looked up as runProcess does), waits at most `limitMs`
// for it, killing it after that, and tells how it ended and what it wrote.
CommandResult runCommandForResult(const QString& commandLine, int limitMs);
