#include "platform/file_lock.h"

#include "common/errors.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The lock file, opened without following a link and checked to be a plain file of ours.
int openOwnLockFile(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw AppError(QStringLiteral("No se puede abrir ") + path);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        ::close(descriptor);
        throw AppError(QStringLiteral("El bloqueo %1 no es de este usuario").arg(path));
    }
    return descriptor;
}

// flock, tried again when a signal interrupts it; false when another holds it (LOCK_NB) or
// the lock cannot be taken.
bool lockFile(int descriptor, int operation) {
    while (::flock(descriptor, operation) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const QString& path) : descriptor(openOwnLockFile(path)) {
    // Each open file has its own lock, so two users in one program also wait for each other.
    if (!lockFile(descriptor, LOCK_EX)) {
        ::close(descriptor);
        throw AppError(QStringLiteral("No se puede bloquear ") + path);
    }
}

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::tryFor(const QString& path,
                                                             std::chrono::milliseconds wait) {
    const int descriptor = openOwnLockFile(path);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (lockFile(descriptor, LOCK_EX | LOCK_NB))
            return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(descriptor));
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(descriptor);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    ::close(descriptor); // releases the lock
}
