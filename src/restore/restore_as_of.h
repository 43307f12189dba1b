#pragma once

// A restore of a folder or a file as it was at a moment: exactly the files the last run before
// the moment recorded (backup/run_manifest.h), each with that run's bytes. Before the first
// record, each file's content is taken from the version folder of the first run after the
// moment that replaced it, otherwise from the current copy (restore/version_choice.h). One copy
// call per account folder the files come from, each told exactly which files to take; like every
// restore it never overwrites.
#include "backup/exit_status.h"
#include "backup/folder_scan.h"
#include "backup/run_manifest.h"
#include "common/wait_hooks.h"
#include "rc/rclone_rc.h"
#include "restore/restore_job.h"
#include "restore/restore_plan.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The files of one place on the account: the restored item's own folder, or the item's place
// in one version folder (`saved`: that folder's time; invalid for the current copy).
struct PlaceListing {
    QString accountFolder;
    QDateTime saved;
    std::vector<AccountEntry> files; // each with its path from the account's top
};

// An account folder the restore copies from, and the files it takes, by their paths below it.
struct DatedSource {
    QString accountFolder;
    QStringList files;
};

struct DatedRestorePlan {
    std::vector<DatedSource> sources;
    int files = 0;       // files to copy
    QStringList kept;    // files left alone because the destination holds them already
    QStringList folders; // folders to make, empty ones included, below the destination
    // Files the record names whose copy of that moment the account no longer holds (or holds
    // at another size): never replaced by another moment's bytes.
    QStringList missing;
};

// Chooses every file's copy. `existsAtDestination` tells whether the destination holds
// something at a path below it (a link's ".rclonelink" name is asked without the suffix).
DatedRestorePlan planRestoreAsOf(const PlaceListing& current,
                                 const std::vector<PlaceListing>& versions, const QDateTime& moment,
                                 const std::function<bool(const QString&)>& existsAtDestination);

// Chooses every file's copy from a run's record (backup/run_manifest.h): `entries` are what the
// restored item held, each path below its place; a file's bytes are the copy moved aside by the
// first run after `copied` that replaced it (`versions`), or else the current copy.
DatedRestorePlan
planRecordedRestore(const std::vector<ScannedEntry>& entries, const PlaceListing& current,
                    const std::vector<PlaceListing>& versions,
                    const std::function<bool(const QString&)>& existsAtDestination);

struct DatedRestoreResult {
    RestoreResult copies;
    QString kept; // what is to be said about the files left alone; empty when none
};

// The newest run record of computer `equipo` at or before `moment`; nothing before the first.
// Throws RestoreError when the account cannot be read or the record is damaged.
std::optional<RunManifest> recordAsOf(const TRcloneRC& rclone, const QString& equipo,
                                      const QDateTime& moment, const Pause& pause);

// What an account folder of that computer held as `record` says, as a listing gives it (a link
// by its own name); nothing when the record does not cover that folder.
std::optional<std::vector<AccountEntry>> recordedListing(const RunManifest& record,
                                                         const QString& accountPath);

// The restore of `item` as the newest run record at or before `moment` has it; nothing, with
// nothing done, when no record holds the item (it was copied before the first record).
std::optional<DatedRestoreResult> restoreAsRecorded(const TRcloneRC& rclone,
                                                    const RestoreItem& item, const QString& target,
                                                    const QDateTime& moment, const LineSink& lines,
                                                    const Pause& pause);

// The whole restore of `item` into `target` as of `moment`: lists the account, copies, and
// passes every progress line to `lines`. Throws RestoreError when the account cannot be read,
// the target cannot be written or nothing existed at the moment.
DatedRestoreResult restoreAsOf(const TRcloneRC& rclone, const RestoreItem& item,
                               const QString& target, const QDateTime& moment,
                               const LineSink& lines, const Pause& pause);

// The switch's restore of this computer's `localFolder` as of `momentText` ("AAAA-MM-DD" or
// "AAAA-MM-DD HH:MM"); a text that is no such date restores nothing.
ExitStatus restoreFolderAsOf(const TRcloneRC& rclone, const QString& equipo,
                             const QString& localFolder, const QString& target,
                             const QString& momentText, const LineSink& lines, const Pause& pause);
