#include "platform/atomic_file.h"

#include <QSaveFile>

bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText) {
    QSaveFile file(path);
    // The explicit flush matters: Qt 6.4's commit() renames the temporary file over the target
    // even when writing its buffered bytes failed, which would leave an empty file behind.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
                         file.flush() && file.commit();
    if (!written && errorText)
        *errorText = file.errorString();
    return written;
}
