// The process table (Linux: /proc): finding, reading and ending processes.
#include "platform/process.h"
#include "platform/process_table.h"

#include "platform/linux_proc.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

QString upperAscii(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

// The executable's path, or the short command name when the link cannot be read (another
// user's process, a kernel thread).
QString executableName(pid_t pid, const QString& comm) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    return readProcLink(link.c_str()).value_or(comm);
}

bool nameMatches(const QString& executable, const QString& wantedUpper) {
    const QString name = upperAscii(executable);
    return name == wantedUpper || name.mid(name.lastIndexOf(u'/') + 1) == wantedUpper;
}

// A killed process has closed its files (and so its listening sockets) once every one of its
// threads is gone or a zombie: the main thread can turn zombie while others still tear down.
bool fullyEnded(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), &::closedir);
    if (!dir)
        return true;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<pid_t> thread = parsePid(entry->d_name);
        if (!thread)
            continue;
        const std::optional<ProcessStat> stat = readTaskStat(pid, *thread);
        if (stat && !stat->ended)
            return false;
    }
    return true;
}

void waitUntilEnded(std::vector<pid_t> pids) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        std::erase_if(pids, fullyEnded);
        if (pids.empty() || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace

std::vector<ProcessId> processesNamed(const QString& exeName) {
    std::vector<ProcessId> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return found;
    const QString wanted = upperAscii(exeName);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::optional<pid_t> pid = parsePid(entry->d_name);
        if (!pid || *pid == self)
            continue;
        const std::optional<ProcessStat> stat = readStat(*pid);
        if (!stat || stat->ended) // gone meanwhile, or a zombie
            continue;
        if (nameMatches(executableName(*pid, stat->comm), wanted))
            found.push_back(*pid);
    }
    return found;
}

QStringList processArguments(ProcessId pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList arguments;
    if (bytes.isEmpty())
        return arguments;
    for (const QByteArray& argument : bytes.split('\0'))
        arguments << QFile::decodeName(argument);
    return arguments;
}

bool processRunning(ProcessId pid) {
    const std::optional<ProcessStat> stat = readStat(static_cast<pid_t>(pid));
    return stat && !stat->ended;
}

std::optional<QDateTime> processStartTime(ProcessId pid) {
    const std::optional<ProcessStat> stat = readStat(static_cast<pid_t>(pid));
    QFile table(QStringLiteral("/proc/stat"));
    if (!stat || stat->ended || !table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The system's start, in seconds since the epoch: "btime <seconds>".
    for (const QByteArray& line : table.readAll().split('\n'))
        if (line.startsWith("btime ")) {
            const qint64 ticksPerSecond = ::sysconf(_SC_CLK_TCK);
            const qint64 bootMs = line.mid(6).trimmed().toLongLong() * 1000;
            return QDateTime::fromMSecsSinceEpoch(bootMs + static_cast<qint64>(stat->startTicks) *
                                                               1000 / ticksPerSecond);
        }
    return std::nullopt;
}

bool terminateProcess(ProcessId pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return false;
    waitUntilEnded({static_cast<pid_t>(pid)});
    return true;
}
