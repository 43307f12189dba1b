/*
 * Rewrites folder paths as plain text without touching the disk; the account form starts from the
 * local one and then loses its colons.
 */
#include "platform/folder_paths.h"

QString daemonLocalPath(const QString& folder, PathRule rule) {
    if (rule == PathRule::Posix)
        return folder;
    QString path = folder;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString accountFolderPath(const QString& folder, PathRule rule) {
    if (rule == PathRule::Posix)
        return folder;
    QString path = daemonLocalPath(folder, rule);
    return path.remove(QLatin1Char(':'));
}
