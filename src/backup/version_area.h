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

// The version folders among `names` whose date lies more than `days` days before `now`;
// names that are no date are never among them.
QStringList expiredVersionFolders(const QStringList& names, const QDateTime& now, int days);
