/*
 * Names the version folders, reads their times back and picks what a purge may remove. The time in
 * a name is all the purge goes by, so versionFolderName and versionFolderTime must share one
 * format. expiredInArea works on lists of names alone and deletes nothing itself; the caller does
 * that with its answer.
 */
#include "backup/version_area.h"

#include "backup/launch_request.h"
#include "backup/run_manifest.h"

namespace {

const QString nameFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

} // namespace

QString versionAreaPath(const QString& equipo) {
    return equipo + u'/' + versionAreaName;
}

bool isInVersionArea(const QString& accountPath) {
    // Empty parts are skipped, so "PC01/.versiones/x" and "/PC01//.versiones" both give
    // ".versiones" as second part.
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
    // The right length is not enough: a name with month 13 fails here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString versionBackupDir(const QString& destinoremoto, const QString& runFolder,
                         const QString& folder) {
    return remoteDestination(destinoremoto + versionAreaName + u'/' + runFolder + u'/', folder);
}

std::optional<QString> baseRecord(const QStringList& fileNames, const QDateTime& now, int days) {
    const QDateTime limit = now.addDays(-days);
    std::optional<QString> base;
    std::optional<QDateTime> baseTime;
    for (const QString& name : fileNames) {
        const std::optional<QDateTime> time = manifestTime(name);
        // The newest record not after the limit wins: with a limit of 13 December and records of
        // the 10th, 12th and 15th, it is the 12th.
        if (time && *time <= limit && (!baseTime || *time > *baseTime)) {
            base = name;
            baseTime = time;
        }
    }
    return base;
}

AreaPurge expiredInArea(const QStringList& folderNames, const QStringList& fileNames,
                        const QDateTime& now, int days,
                        const std::optional<QDateTime>& baseOldestCopy) {
    AreaPurge purge;
    QDateTime folderLimit = now.addDays(-days);
    // The limit only ever moves back. If it is 13 December and the oldest copy is of the 9th, a
    // folder of the 8th goes and one of the 10th stays.
    if (baseOldestCopy && *baseOldestCopy < folderLimit)
        folderLimit = *baseOldestCopy;
    for (const QString& name : folderNames) {
        const std::optional<QDateTime> time = versionFolderTime(name);
        if (time && *time < folderLimit)
            purge.folders << name;
    }
    const std::optional<QString> base = baseRecord(fileNames, now, days);
    // With no base no record is removed, though expired folders still are.
    if (!base)
        return purge;
    // baseRecord returns only names whose time manifestTime could read, so there is a value here.
    const QDateTime baseTime = *manifestTime(*base);
    for (const QString& name : fileNames) {
        const std::optional<QDateTime> time = manifestTime(name);
        if (time && *time < baseTime)
            purge.records << name;
    }
    return purge;
}
