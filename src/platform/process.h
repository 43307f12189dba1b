#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

using EnvironmentAdditions = std::vector<std::pair<QString, QString>>;

// Starts a command line split by the Windows rules. The program is looked up in the program
// folder first, then on PATH. The child runs in its own process group with our environment
// plus `environment` (which replaces variables of the same name), and outlives us. `show`
// has no meaning on Linux (no console windows). A start that fails shows "Unable to run " +
// the command line and raises nothing. With `wait`, returns when the child has ended; without,
// the child's standard handles are /dev/null.
void runProcess(const QString& commandLine, bool wait, bool show,
                const EnvironmentAdditions& environment = {});

// The file runProcess starts for `program` (the first argument of a command line): a name
// with a "/" as given; else `folder` + name when that is an executable file; else the first
// executable file of that name in the ":"-separated `searchPath`. Empty when none is found.
QString resolveProgram(const QString& program, const QString& folder, const QString& searchPath);

// The command line split into arguments by the rules of the Windows C runtime. The first
// argument (the program) is taken as CreateProcess takes it: after leading blanks, when it
// starts with a quote it ends at the next quote, else at a blank; no escapes. The others:
// blanks (space, tab) separate, double quotes group, 2n backslashes before a quote give n
// and the quote groups, 2n+1 give n and a literal quote, other backslashes are literal, and
// "" inside a quoted part gives a literal quote.
QStringList splitCommandLine(const QString& commandLine);

// One argument (after the program) quoted so that splitCommandLine gives it back unchanged;
// left as it is when it needs no quotes.
QString quoteArgument(const QString& argument);

// The folder of the running executable, with a trailing "/".
QString programFolder();
// The full path of the running executable.
QString programPath();
