#pragma once

// The files a verification found missing or different, kept beside the settings
// ("Quorvane.reparar", readable by its owner only) until a backup run has sent them again,
// and the extra copies that run starts for them.
#include "verify/folder_comparison.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The kept files, in the order written; a missing file is an empty list. False, with the
// reason in `errorText`, when the file cannot be read or is not such a list.
bool readMendList(const QString& path, std::vector<FileDifference>& files, QString* errorText);
// Replaces the list in one step; an empty list removes the file.
bool writeMendList(const QString& path, const std::vector<FileDifference>& files,
                   QString* errorText);
// Takes `sent` off the kept list, leaving whatever a verification added meanwhile.
bool forgetMended(const QString& path, const std::vector<FileDifference>& sent, QString* errorText);

// What the list holds after a verification: what it found, and what was kept for the folders it
// could not read.
std::vector<FileDifference> listAfterVerification(const std::vector<FileDifference>& kept,
                                                  const std::vector<FileDifference>& found,
                                                  const QStringList& unverifiedFolders);

// rclone's rule for exactly one file below the copied folder: anchored at the folder's top,
// with every character that globs give a meaning escaped.
QString exactFileRule(const QString& path);

struct MendRequest {
    QString folder;
    QString body; // a "sync/copy" body, sent as it is
};

// How such a copy is named in the run's job list and report.
QString mendJobLabel(const QString& folder);

// One extra copy per folder of `folders` that has files whose content differs at the same size:
// those files only, sent whatever their size says ("IgnoreTimes"). Missing files and files of
// another size need none: the folder's own copy sends them, and a second copy of the same file
// at the same time would only send it twice.
// `backupDirOf` gives a folder's "BackupDir" (the run's version area), where the daemon moves
// the account's copy of every file the mend replaces; empty, or none given: no version kept.
std::vector<MendRequest>
mendRequests(const std::vector<FileDifference>& files, const QStringList& folders,
             const QString& destinoremoto,
             const std::function<QString(const QString&)>& backupDirOf = {});
