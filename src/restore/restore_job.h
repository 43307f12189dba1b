#pragma once

// A restore against the daemon: listing the account, starting the copy that never
// overwrites, waiting for it, and the whole command-line restore of one folder.
#include "backup/exit_status.h"
#include "common/wait_hooks.h"
#include "rc/rclone_rc.h"
#include "restore/restore_plan.h"

#include <cstdint>
#include <functional>
#include <vector>

// A failure of a restore step, with the message for the user and the exit status it means.
class RestoreError : public AppError {
  public:
    RestoreError(const QString& message, ExitStatus status) : AppError(message), status(status) {}
    ExitStatus status;
};

// The entries of one account folder. Throws RestoreError: "not on the account" when the
// daemon does not find it, "account unreachable" for any other failure.
// With `recursive`, every file below it.
std::vector<AccountEntry> listAccountFolder(const TRcloneRC& rclone, const QString& accountPath,
                                            bool recursive = false);

// Starts the copy and returns its job id; throws RestoreError when the daemon refuses it.
std::int64_t startRestore(const TRcloneRC& rclone, const RestoreItem& item, const QString& target);
// The same for a restore call built elsewhere.
std::int64_t startRestoreCall(const TRcloneRC& rclone, const RcCall& call);

// How a restore job ended, as "job/status" told it.
struct RestoreResult {
    bool success = false;
    QString error; // the daemon's error text, or ours when the job could not be followed
};

// The job's state now: nothing while it runs. A job the daemon no longer knows ended
// unknown, which counts as a failure: nothing is reported done without the daemon saying so.
std::optional<RestoreResult> restoreJobResult(const TRcloneRC& rclone, std::int64_t jobId);

// Asks for the job until it ends, passing a progress line (files and bytes so far) to
// `progress` whenever it changed, and `pause` between questions.
RestoreResult waitForRestore(const TRcloneRC& rclone, std::int64_t jobId, const LineSink& progress,
                             const Pause& pause);

// A command-line restore of one folder: this computer's account folder of `localFolder`, and the
// target made absolute (empty: the folder's own place), checked and found on the account.
// Throws RestoreError.
struct FolderRestore {
    RestoreItem item;
    QString target;
};
FolderRestore checkedFolderRestore(const TRcloneRC& rclone, const QString& equipo,
                                   const QString& localFolder, const QString& target);
// A command-line restore run: its refusals and the daemon's failures said on `lines`, with the
// exit status each means.
ExitStatus reportedRestore(const LineSink& lines, const std::function<ExitStatus()>& restore);
// Its last line, with `kept` (what it left alone) after it, and the exit status it means.
ExitStatus restoreEnd(const LineSink& lines, const RestoreResult& result,
                      const QString& destination, const QString& kept);

// The switch's whole restore: this computer's copy of `localFolder` into
// `<target>/<its name>`, the lines on `lines`. `started` learns the job once it runs.
ExitStatus restoreFolder(
    const TRcloneRC& rclone, const QString& equipo, const QString& localFolder,
    const QString& target, const LineSink& lines, const Pause& pause,
    const std::function<void(std::int64_t jobId, const QString& accountPath)>& started = {});

// Makes the folder the copy writes into (the item's place for a folder, the target for a
// file) and tells whether the item's place already holds something, so the user hears that
// nothing is overwritten. Throws RestoreError when the target cannot be written.
bool prepareDestination(const RestoreItem& item, const QString& target);
