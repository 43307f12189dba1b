#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

using ProcessId = long long;

// Live processes (not us, no zombies) whose executable has this name, compared ignoring the
// case of the ASCII letters a to z only, on the last path component or on the whole name.
std::vector<ProcessId> processesNamed(const QString& exeName);

// The arguments the process was started with, program first; empty when they cannot be read.
QStringList processArguments(ProcessId pid);

// Whether the process runs (a zombie does not).
bool processRunning(ProcessId pid);

// When the running process started, to the second or better; nothing when it does not run. A
// process number is used again once its process has ended: a process that started after a
// moment is not the one that had its number then.
std::optional<QDateTime> processStartTime(ProcessId pid);

// Ends the process at once and waits a bounded time until it is gone, so its listening ports
// are free again. False when it could not be ended (not ours to end, or already gone).
bool terminateProcess(ProcessId pid);
