#pragma once

#include <QString>
#include <QStringList>

// The remote folder of a local one: `destinoremoto`, then the folder's path on the account
// (platform/folder_paths.h): /home/ana/Proyecto:beta on PC01 gives
// Quorvane:PC01//home/ana/Proyecto:beta.
QString remoteDestination(const QString& destinoremoto, const QString& folder);

// A local folder as the daemon's side of a copy, backup or restore: rclone's local backend
// told to keep symbolic links as links (a link becomes "<name>.rclonelink" holding its target
// on the account and a link again on the way back; it is never followed). The path follows the
// connection string's last colon-free part as it is: spaces, ",", ":" and quotes need no
// quoting there (measured on 1.60).
QString localFolderFs(const QString& folder);

// Which files of a folder one copy call takes and how the daemon decides what to send. Plain
// WebDAV keeps no modification time and no hash, so the daemon compares sizes only and a file
// changed in place with the same size would never go up again. A folder copied well before is
// therefore sent in up to two calls: the files our own walk found changed since its last good
// copy (backup/folder_scan.h), named one by one in a list file and always sent; then, once that
// call has ended, the whole folder by size, which finds those just sent equal and brings files
// moved in with an old time or missing on the account. Naming the files keeps the account's
// copy of each in sight, so the copy it replaces is kept; an age filter would hide it too. A
// folder with no good copy yet is sent whole, every file, so nothing the account held before
// counts as copied.
struct CopyPass {
    enum class Files { All, Named, BySize };
    Files files = Files::All;
    QString listFile; // for Named: the file naming them, one per line from the folder's top
    // Exact rules (exactFileRule) of what this call must leave out: files that cannot be read,
    // names the daemon cannot keep.
    QStringList leftOut;
};

// rclone's rule for exactly one file below the copied folder: anchored at the folder's top,
// with every character that globs give a meaning escaped.
QString exactFileRule(const QString& path);

// The "sync/copy" request body, to be sent as it is:
// {"srcFs":":local,links:<folder>","dstFs":..,"_async":true,"createEmptySrcDirs":true,
// "exclude":..,"_filter":{"ExcludeRule":[..]<,"FilesFromRaw":[..]>}<,"_config":{..}>}.
// The local side keeps symbolic links as links (rclone's ".rclonelink" files) and empty
// folders are made on the account. Every value is a JSON string (a folder may hold quotes or
// control characters). The daemon ignores "exclude"; the per-call filter makes the pattern of
// this launch apply whatever the daemon was started with. An empty pattern excludes nothing.
// A `backupDir` (backup/version_area.h) joins "_config" as "BackupDir": the daemon moves the
// account's copy of every file the call replaces there instead of losing it; empty: none.
QString copyRequestBody(const QString& folder, const QString& destination, const QString& exclude,
                        const CopyPass& pass = {}, const QString& backupDir = {});

// The run report's lines written by a launch.
QString reportHeader(int folderCount);
// The line before a call's job result; a split copy's two calls say which part they take
// (`named`: how many files the first call names).
QString jobLine(int ordinal, const QString& folder, const CopyPass& pass = {}, int named = 0);
// A call's entry on "Estado".
QString jobCaption(const QString& folder, const CopyPass& pass, int named = 0);
QString jobPlaceholder(const QString& jobId);
// The line after the job line of a folder whose copy the daemon did not start.
QString refusedJobLine(const QString& reason);
