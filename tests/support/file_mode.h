#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// The permission bits of a file as the system has them (a link's own, not its target's); -1
// when there is no such file.
inline int fileMode(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

inline bool setFileMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}
