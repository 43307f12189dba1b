#pragma once

// The files a verification found missing or different, kept beside the settings
// ("Quorvane.reparar", readable by its owner only) until a backup run has sent them again,
// by name in that run's copy of their folder (backup/folder_scan.h).
#include "verify/folder_comparison.h"

#include <QString>
#include <QStringList>
#include <vector>

// The kept files, in the order written; a missing file is an empty list. False, with the
// reason in `errorText`, when the file cannot be read or is not such a list.
bool readMendList(const QString& path, std::vector<FileDifference>& files, QString* errorText);
// The list read for a use that goes on to write it (a run, a verification): a file that is not
// such a list is set aside (platform/damaged_file.h), never written over, and `notice` says so,
// since what the verification found is lost until the next verification; the list is then
// empty. False, with the reason in `errorText`, when the file cannot be read or set aside.
bool takeMendList(const QString& path, std::vector<FileDifference>& files, QString* notice,
                  QString* errorText);
// Replaces the list in one step; an empty list removes the file.
bool writeMendList(const QString& path, const std::vector<FileDifference>& files,
                   QString* errorText);
// Takes `sent` off the kept list and adds `added` (files a run could not send), leaving whatever
// a verification added meanwhile.
bool updateMendList(const QString& path, const std::vector<FileDifference>& sent,
                    const std::vector<FileDifference>& added, QString* errorText);

// What the list holds after a verification: what it found, and what was kept for the folders it
// could not read.
std::vector<FileDifference> listAfterVerification(const std::vector<FileDifference>& kept,
                                                  const std::vector<FileDifference>& found,
                                                  const QStringList& unverifiedFolders);
