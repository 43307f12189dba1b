/*
 * Turns the mode and times of a stat result into words and dates.
 */
#include "platform/file_status.h"

QString specialKindText(unsigned mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("tubería");
    if (S_ISSOCK(mode))
        return QStringLiteral("socket");
    if (S_ISDIR(mode))
        return QStringLiteral("carpeta");
    // What is left after the tests, so callers must rule out regular files and links first.
    return QStringLiteral("dispositivo");
}

QDateTime modificationTime(const struct stat& status) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(status.st_mtim.tv_sec) * 1000 +
                                          status.st_mtim.tv_nsec / 1000000);
}
