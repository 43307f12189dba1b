#pragma once

#include "platform/process.h"
#include "rc/rclone_rc.h"

#include <QString>
#include <chrono>
#include <optional>

// The executable name of the daemon, as the process routines look for it.
inline const QString daemonExecutableName = QStringLiteral("rclone");

// `"<ruta>rclone" rcd --config "<files>Quorvane.conf" --log-file "<files>rclone.log"
// "--exclude=<pattern>"`: the daemon beside the program, its files with the program's files.
// The credentials go through the environment, never on this line.
QString daemonCommandLine(const QString& ruta, const QString& filesFolder, const QString& exclude);
EnvironmentAdditions daemonEnvironment(const RcCredentials& credentials);

// The "job/status" reply for one job id, or nothing when the daemon no longer knows the job
// (finished jobs expire a minute after they end).
std::optional<QString> askJobStatus(const TRcloneRC& rclone, const QString& jobId);

// Whether the daemon runs no job. Every call it served in the last minute is listed as a
// job (the listing call itself included), so idle means every listed job has finished; a
// job that has expired in between ("job not found") counts as finished. Throws when the
// daemon cannot be asked or its replies cannot be read.
bool isDaemonIdle(const TRcloneRC& rclone);

// Asks "rc/noop" until the daemon answers "{}", pausing briefly between attempts; throws a
// clear error when it has not answered within `limit`.
void waitForDaemon(const TRcloneRC& rclone, std::chrono::milliseconds limit);
