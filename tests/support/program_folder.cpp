/*
 * Sets up a temporary folder holding a link to rclone, and finds the processes that belong to it
 * by scanning /proc. The search narrows in two steps: pidsNamed() picks processes by executable
 * name, then daemonsOf() keeps those whose command line mentions the folder. stopDaemonsOf() ends
 * what remains, so an rclone started for something else is left alone.
 */
#include "support/program_folder.h"

#include "platform/process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <chrono>

TemporaryProgramFolder::TemporaryProgramFolder() {
    QFile::link(installedRclone(), path() + QStringLiteral("rclone"));
}

QString TemporaryProgramFolder::path() const {
    return dir.path() + QLatin1Char('/');
}

void TemporaryProgramFolder::writeVersion(const QString& version) const {
    writeFile(QStringLiteral("version.ini"), "[Quorvane]\r\nversion=" + version.toUtf8() + "\r\n");
}

void TemporaryProgramFolder::writeFile(const QString& name, const QByteArray& content) const {
    QFile out(file(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(content);
}

QByteArray TemporaryProgramFolder::read(const QString& name) const {
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

QString installedRclone() {
    return QStandardPaths::findExecutable(QStringLiteral("rclone"));
}

std::vector<int> pidsNamed(const QString& name) {
    std::vector<int> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        // /proc also holds folders such as "self" and "sys"; only names that read as a whole
        // number are processes.
        if (!numeric)
            continue;
        // A process that has gone, or whose link may not be read, gives an empty target, which
        // simply fails the name comparison.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (QFileInfo(exe).fileName() == name)
            pids.push_back(pid);
    }
    return pids;
}

QByteArray commandLineOf(int pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool waitUntil(const std::function<bool()>& condition, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        // The clock is looked at only after the condition failed, so even a limit of 0 tests the
        // condition once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

std::vector<int> daemonsOf(const TemporaryProgramFolder& folder) {
    std::vector<int> daemons = pidsNamed(QStringLiteral("rclone"));
    // The exe link leads to the installed rclone, not to this folder's link, so only the arguments
    // can tie a process to the folder.
    std::erase_if(daemons,
                  [&](int pid) { return !commandLineOf(pid).contains(folder.path().toUtf8()); });
    return daemons;
}

void stopDaemonsOf(const TemporaryProgramFolder& folder) {
    for (const int pid : daemonsOf(folder))
        terminateProcess(pid);
}
