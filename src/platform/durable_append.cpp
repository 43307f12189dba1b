/*
 * Adds bytes to a file and waits for the disk, keeping each step's errno for the report.
 */
#include "platform/durable_append.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool appendDurably(const QString& path, const QByteArray& bytes, QString* errorText) {
    const auto fail = [&](int error) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(error));
        return false;
    };
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno);
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Saved at once, since fsync and close may overwrite errno.
    const int writeError = errno;
    const bool synced = written == bytes.size() && ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    // A short write sets no errno, so it is reported as a full disk; only -1 carries a reason of
    // its own.
    if (written != bytes.size())
        return fail(written < 0 ? writeError : ENOSPC);
    return synced || fail(syncError);
}
