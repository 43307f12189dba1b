#include "platform/file_lock.h"

#include "common/errors.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ExclusiveFileLock::ExclusiveFileLock(const QString& path) {
    descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw AppError(QStringLiteral("No se puede abrir ") + path);
    // Each open file has its own lock, so two users in one program also wait for each other.
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(descriptor);
            throw AppError(QStringLiteral("No se puede bloquear ") + path);
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    ::close(descriptor); // releases the lock
}
