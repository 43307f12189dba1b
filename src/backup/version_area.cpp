#include "backup/version_area.h"

#include "backup/launch_request.h"

namespace {

const QString nameFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

} // namespace

QString versionAreaPath(const QString& equipo) {
    return equipo + u'/' + versionAreaName;
}

bool isInVersionArea(const QString& accountPath) {
    const QString second = accountPath.section(u'/', 1, 1, QString::SectionSkipEmpty);
    return second == versionAreaName;
}

QString versionFolderName(const QDateTime& runStart) {
    return runStart.toLocalTime().toString(nameFormat);
}

std::optional<QDateTime> versionFolderTime(const QString& name) {
    // Exactly the form written: "2026-1-5_9" or a trailing word is someone else's folder.
    if (name.size() != nameFormat.size())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(name, nameFormat);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString versionBackupDir(const QString& destinoremoto, const QString& runFolder,
                         const QString& folder) {
    return remoteDestination(destinoremoto + versionAreaName + u'/' + runFolder + u'/', folder);
}

QStringList expiredVersionFolders(const QStringList& names, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    QStringList expired;
    for (const QString& name : names) {
        const std::optional<QDateTime> time = versionFolderTime(name);
        if (time && *time < limit)
            expired << name;
    }
    return expired;
}
