/*
 * Turns the program's start with the session on or off by writing or removing one desktop entry.
 * The entry's text is built from the program's path, which first goes through the Exec quoting.
 * The file itself is the only state, and a failed write or removal ends in an AppError.
 */
#include "platform/autostart.h"

#include "common/errors.h"
#include "platform/atomic_file.h"
#include "platform/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Exec's quoting: inside double quotes '"', '`', '$' and '\' take a backslash; the entry's
// string escape then doubles every backslash; '%' starts a field code, so it is doubled.
QString execArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Must come after the loop, so that the backslashes added there are doubled too: a "$" in the
    // path ends up behind two backslashes, and a backslash of the path becomes four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

} // namespace

QString sessionStartEntryPath() {
    return userConfigFolder() + QStringLiteral("/autostart/quorvane.desktop");
}

QByteArray sessionStartEntry(const QString& programPath) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quorvane\n"
                          "Comment=Copia carpetas locales a una cuenta WebDAV\n"
                          "Exec=%1\n"
                          "Icon=quorvane\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(programPath))
        .toUtf8();
}

void setSessionStart(bool on, const QString& programPath) {
    const QString path = sessionStartEntryPath();
    if (!on) {
        // Turning off what is already off is no error: a missing entry passes.
        if (QFile::exists(path) && !QFile::remove(path))
            throw AppError(
                QStringLiteral("No se pudo quitar el inicio con la sesión (%1)").arg(path));
        return;
    }
    // The folder may be missing, and the replacement needs it for its temporary file.
    QDir().mkpath(QFileInfo(path).path());
    if (!replaceFileAtomically(path, sessionStartEntry(programPath), nullptr))
        throw AppError(QStringLiteral("No se pudo crear el inicio con la sesión (%1)").arg(path));
}
