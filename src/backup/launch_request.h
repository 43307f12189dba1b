#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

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
// therefore sent in two calls, the second started once the first has ended: the files modified
// since `since`, always sent; then the whole folder by size, which finds those just sent equal
// and brings files moved in with an old time or missing on the account. (An age filter also
// hides the account's files by their upload time, so the second call takes no filter; the two
// at once would send a changed file twice.) A folder with no good copy yet is sent whole,
// every file, so nothing the account held before counts as copied.
struct CopyPass {
    enum class Files { All, ModifiedSince, BySize };
    Files files = Files::All;
    QDateTime since; // for ModifiedSince
};

// The calls of one folder, in order: the whole folder without `since`, the two parts with it.
std::vector<CopyPass> copyPasses(const std::optional<QDateTime>& since);

// The "sync/copy" request body, to be sent as it is:
// {"srcFs":":local,links:<folder>","dstFs":..,"_async":true,"createEmptySrcDirs":true,
// "exclude":..,"_filter":{"ExcludeRule":[..]<,"MaxAge":..>}<,"_config":{"IgnoreTimes":true}>}.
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
// The line before a call's job result; a split copy's two calls say which part they take.
QString jobLine(int ordinal, const QString& folder, const CopyPass& pass = {});
// A call's entry on "Estado".
QString jobCaption(const QString& folder, const CopyPass& pass);
// Where the second call of a split copy will write its placeholder once it is started.
QString followingJobMarker(int ordinal);
QString jobPlaceholder(const QString& jobId);
// The line after the job line of a folder whose copy the daemon did not start.
QString refusedJobLine(const QString& reason);
