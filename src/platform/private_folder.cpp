/*
 * Finds a folder that only the current user can enter, and refuses one that is not.
 * instanceChannelFolder() tries the runtime folders without creating them, then falls back to its
 * own folder, where a failed check reaches the caller.
 */
#include "platform/private_folder.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

void ensurePrivateFolder(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // An entry that already exists is no error here; it has to pass the same checks below as a new
    // folder.
    if (create && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(QStringLiteral("No se puede crear la carpeta %1").arg(path));
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        throw AppError(QStringLiteral("No existe la carpeta %1").arg(path));
    // lstat() does not follow links, so a link to a good folder is refused too.
    if (S_ISLNK(status.st_mode))
        throw AppError(QStringLiteral("%1 es un enlace, no una carpeta").arg(path));
    if (!S_ISDIR(status.st_mode))
        throw AppError(QStringLiteral("%1 no es una carpeta").arg(path));
    if (status.st_uid != ::geteuid())
        throw AppError(QStringLiteral("La carpeta %1 es de otro usuario").arg(path));
    // 0755 fails because 0755 & 0077 is 0055, and 0500 fails because the owner cannot write; 0700
    // passes.
    if ((status.st_mode & 0077) != 0 || (status.st_mode & 0700) != 0700)
        throw AppError(
            QStringLiteral("La carpeta %1 no es solo de su dueño (permisos %2)")
                .arg(path)
                .arg(QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0')));
}

QString instanceChannelFolder(const QString& filesFolder) {
    const QString uid = QString::number(::geteuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const QString& candidate : {runtime, QStringLiteral("/run/user/") + uid}) {
        // An unset XDG_RUNTIME_DIR gives an empty string, which is not absolute and is skipped.
        if (!QDir::isAbsolutePath(candidate))
            continue;
        try {
            ensurePrivateFolder(candidate, false);
            return QDir::cleanPath(candidate);
        } catch (const AppError&) {
            // Not usable: the next place is tried.
        }
    }
    const QString own = QDir::cleanPath(filesFolder + QStringLiteral("/.canal"));
    ensurePrivateFolder(own, true);
    return own;
}
