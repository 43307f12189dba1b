#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

QString userConfigFolder() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

bool isWritableFolder(const QString& folder) {
    // access() also answers for read-only mounts, where root's writes fail too.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString filesFolderLocation(const QString& programFolder,
                            const std::function<bool(const QString&)>& canWrite) {
    if (canWrite(programFolder))
        return programFolder;
    return userConfigFolder() + QStringLiteral("/quorvane/");
}

QString filesFolder(const QString& programFolder,
                    const std::function<bool(const QString&)>& canWrite) {
    const QString location = filesFolderLocation(programFolder, canWrite);
    if (location != programFolder && !QDir(location).exists()) {
        // A missing folder here is reported by the first file written into it, with its path.
        QDir().mkpath(userConfigFolder());
        QDir().mkdir(location,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return location;
}
