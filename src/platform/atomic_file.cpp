#include "platform/atomic_file.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText,
                           FileAccess access) {
    QSaveFile file(path);
    // The temporary file is made private before the bytes go in, so a secret is never
    // readable by others, not even for a moment; the rename keeps these permissions.
    const bool opened = file.open(QIODevice::WriteOnly) &&
                        (access != FileAccess::OwnerOnly ||
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The explicit flush matters: Qt 6.4's commit() renames the temporary file over the target
    // even when writing its buffered bytes failed, which would leave an empty file behind.
    const bool written =
        opened && file.write(bytes) == bytes.size() && file.flush() && file.commit();
    if (!written && errorText)
        *errorText = file.errorString();
    return written;
}

bool makeOwnerOnlyFile(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    const bool done = ::fchmod(descriptor, 0600) == 0;
    ::close(descriptor);
    return done;
}
