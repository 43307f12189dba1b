#include "app/version_upkeep.h"

#include "backup/version_area.h"
#include "common/errors.h"

VersionUpkeep upkeepVersions(const DaemonSession& daemon, const QString& equipo,
                             const QString& runFolder, const QDateTime& runStart, int days,
                             bool goodRun) {
    VersionUpkeep upkeep;
    const QString area = versionAreaPath(equipo);
    if (!runFolder.isEmpty()) {
        try {
            const FolderTotals kept = daemon.folderTotals(area + u'/' + runFolder);
            upkeep.kept = kept.files;
            upkeep.keptBytes = kept.bytes;
        } catch (const AppError& error) {
            upkeep.problems << QStringLiteral("No se pudieron contar las versiones guardadas: ") +
                                   error.message();
        }
    }
    // After a failed run the account may hold the only copy of what the next run must mend.
    if (!goodRun)
        return upkeep;
    try {
        for (const QString& name :
             expiredVersionFolders(daemon.folderNames(area), runStart, days)) {
            daemon.purgeFolder(area + u'/' + name);
            ++upkeep.removed;
        }
    } catch (const AppError& error) {
        upkeep.problems << QStringLiteral("No se pudieron borrar las versiones antiguas: ") +
                               error.message();
    }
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
