#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <sys/types.h>

// Readers of the Linux process table (/proc) shared by the process routines.

// The target of a /proc link; the kernel marks a replaced or removed file " (deleted)", but
// the process still runs under that name.
std::optional<QString> readProcLink(const char* link);

struct ProcessStat {
    QString comm;
    bool ended;               // a zombie waiting for its parent, or being torn down
    std::uint64_t startTicks; // when it started, in clock ticks since the system started
};

std::optional<ProcessStat> readStat(pid_t pid);
std::optional<ProcessStat> readTaskStat(pid_t pid, pid_t thread);

// A /proc entry name that is a process (or thread) number.
std::optional<pid_t> parsePid(const char* text);
