/*
 * Reads memory figures of a process from the kernel's text status file under /proc, so it needs
 * Linux.
 */
#include "devtools/process_memory.h"

#include <QFile>
#include <QList>

namespace {

// One "<field>: <n> kB" line of /proc/<pid>/status.
long statusKilobytes(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon keeps a longer field name with the same beginning from matching; "VmRSS:   1234
    // kB" gives 1234.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

long residentKilobytes(qint64 pid) {
    return statusKilobytes(pid, "VmRSS");
}

long peakKilobytes(qint64 pid) {
    return statusKilobytes(pid, "VmHWM");
}
