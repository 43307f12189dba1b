#pragma once

// Where the copies a run replaces are kept on the account: one version area per computer,
// "<computer>/.versiones", holding one folder per run named by the run's start
// ("2026-12-15_213000"), below which each backed-up folder keeps its own path. The daemon moves
// the account's copy of a file there when a copy call replaces it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// The version area's name inside a computer's folder.
inline const QString versionAreaName = QStringLiteral(".versiones");

// The account path of computer `equipo`'s version area: "PC01/.versiones".
QString versionAreaPath(const QString& equipo);
// Whether an account path is a version area or lies in one (it is never a folder to restore).
bool isInVersionArea(const QString& accountPath);

// The name of the version folder of a run that started at `runStart` (local time).
QString versionFolderName(const QDateTime& runStart);
// The local time a version folder's name says; nothing when the name is no such time.
std::optional<QDateTime> versionFolderTime(const QString& name);

// Where a run's copy of `folder` moves the files it replaces, as the daemon's remote path:
// `destinoremoto` ("Quorvane:PC01/") + ".versiones/<run folder>" + the folder's path on the
// account, the same place the folder has below the computer.
QString versionBackupDir(const QString& destinoremoto, const QString& runFolder,
                         const QString& folder);

// What the purge after a good run at `now` removes from the version area, given its folders'
// and files' names. Every moment from `days` days before `now` on stays restorable: it needs
// the newest run record at or before that limit (the base, backup/run_manifest.h) and every
// version folder after the oldest copy that record describes (`baseOldestCopy`). So the purge
// takes the version folders older than both, and the records older than the base. Names that
// are no date are never among them.
struct AreaPurge {
    QStringList folders;
    QStringList records;
};
AreaPurge expiredInArea(const QStringList& folderNames, const QStringList& fileNames,
                        const QDateTime& now, int days,
                        const std::optional<QDateTime>& baseOldestCopy);
// The base record's name among `fileNames`, when there is one.
std::optional<QString> baseRecord(const QStringList& fileNames, const QDateTime& now, int days);
