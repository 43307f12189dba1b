#include "app/version_upkeep.h"

#include "backup/run_daemon.h"
#include "backup/run_manifest.h"
#include "backup/version_area.h"
#include "common/errors.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// The account dates what a run writes: a computer clock far from it would purge by a wrong
// calendar (a year ahead: every version at once).
constexpr qint64 clockToleranceSeconds = 24 * 60 * 60;

// The oldest copy the base record describes; it is fetched into a private folder.
QDateTime oldestCopyIn(const DaemonSession& daemon, const QString& area, const QString& record) {
    QTemporaryDir folder;
    daemon.fetchFile(area + u'/' + record, folder.path(), record);
    const std::optional<RunManifest> manifest = readManifestFile(folder.filePath(record));
    if (!manifest)
        throw AppError(QStringLiteral("la lista %1 no se puede leer").arg(record));
    QDateTime oldest = manifest->run;
    for (const FolderRecord& folderRecord : manifest->folders)
        oldest = std::min(oldest, folderRecord.copied);
    return oldest;
}

void purgeExpired(const DaemonSession& daemon, const QString& area, const QDateTime& runStart,
                  const QDateTime& now, int days, VersionUpkeep& upkeep) {
    QStringList folders, files;
    std::optional<QDateTime> accountTime;
    for (const AccountEntry& entry : daemon.folderEntries(area)) {
        (entry.isFolder ? folders : files) << entry.name;
        if (entry.name == manifestName(runStart) && entry.modified.isValid())
            accountTime = entry.modified;
    }
    if (accountTime && std::abs(accountTime->secsTo(now)) > clockToleranceSeconds) {
        upkeep.problems << QStringLiteral("La hora de este equipo (%1) y la de la cuenta (%2) "
                                          "difieren en más de un día: no se borran versiones "
                                          "antiguas.")
                               .arg(now.toString(Qt::ISODate),
                                    accountTime->toLocalTime().toString(Qt::ISODate));
        return;
    }
    std::optional<QDateTime> baseOldestCopy;
    if (const std::optional<QString> base = baseRecord(files, runStart, days))
        baseOldestCopy = oldestCopyIn(daemon, area, *base);
    const AreaPurge purge = expiredInArea(folders, files, runStart, days, baseOldestCopy);
    for (const QString& name : purge.folders) {
        daemon.purgeFolder(area + u'/' + name);
        ++upkeep.removed;
    }
    for (const QString& name : purge.records)
        daemon.deleteFile(area + u'/' + name);
}

// How far back a restore can go and what the area takes, after the purge: the oldest record
// still there, and the bytes of everything below the area.
void measureArea(const DaemonSession& daemon, const QString& area, VersionUpkeep& upkeep) {
    try {
        std::int64_t bytes = 0;
        for (const AccountEntry& file : daemon.filesBelow(area)) {
            bytes += std::max<std::int64_t>(file.size, 0);
            const std::optional<QDateTime> record = manifestTime(file.name);
            if (record && file.path == area + u'/' + file.name &&
                (!upkeep.restorableSince.isValid() || *record < upkeep.restorableSince))
                upkeep.restorableSince = *record;
        }
        upkeep.areaBytes = bytes;
    } catch (const AppError& error) {
        upkeep.problems << QStringLiteral("No se pudo medir el espacio de las versiones: ") +
                               daemonErrorText(error);
    }
}

} // namespace

VersionUpkeep upkeepVersions(const DaemonSession& daemon, const QString& equipo,
                             const QString& runFolder, const QDateTime& runStart,
                             const QDateTime& now, int days, bool goodRun) {
    VersionUpkeep upkeep;
    const QString area = versionAreaPath(equipo);
    if (!runFolder.isEmpty()) {
        try {
            const FolderTotals kept = daemon.folderTotals(area + u'/' + runFolder);
            upkeep.kept = kept.files;
            upkeep.keptBytes = kept.bytes;
        } catch (const AppError& error) {
            upkeep.problems << QStringLiteral("No se pudieron contar las versiones guardadas: ") +
                                   daemonErrorText(error);
        }
    }
    // After a failed run the account may hold the only copy of what the next run must mend.
    if (goodRun) {
        try {
            purgeExpired(daemon, area, runStart, now, days, upkeep);
        } catch (const AppError& error) {
            upkeep.problems << QStringLiteral("No se pudieron borrar las versiones antiguas: ") +
                                   daemonErrorText(error);
        }
    }
    measureArea(daemon, area, upkeep);
    return upkeep;
}

QStringList versionReportLines(const VersionUpkeep& upkeep, const QString& runFolder, int days) {
    QStringList lines;
    // Runs that replaced nothing and removed nothing report as they always have.
    if (upkeep.kept > 0)
        lines << QStringLiteral("Versiones guardadas: %1 archivos reemplazados (en %2/%3).")
                     .arg(upkeep.kept)
                     .arg(versionAreaName, runFolder);
    if (upkeep.removed > 0)
        lines << QStringLiteral("Carpetas de versiones eliminadas (de más de %1 días): %2.")
                     .arg(days)
                     .arg(upkeep.removed);
    return lines + upkeep.problems;
}
