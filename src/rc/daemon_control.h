#pragma once

#include "platform/process.h"
#include "platform/process_table.h"
#include "rc/rclone_rc.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

// The executable name of the daemon, as the process routines look for it.
inline const QString daemonExecutableName = QStringLiteral("rclone");

// `"<ruta>rclone" rcd --config "<files>Quorvane.conf" --log-file "<files>rclone.log"
// "--exclude=<pattern>"`: the daemon beside the program, its files with the program's files;
// and `--rc-addr 127.0.0.1:<port>` when the port is not rclone's default. The credentials go
// through the environment, never on this line.
QString daemonCommandLine(const QString& ruta, const QString& filesFolder, const QString& exclude,
                          int port = defaultDaemonPort);
EnvironmentAdditions daemonEnvironment(const RcCredentials& credentials);

// The daemon's process id ("core/pid"), or 0 when its reply does not tell. Throws when the
// daemon cannot be asked.
std::int64_t askDaemonPid(const TRcloneRC& rclone);

// The "job/status" reply for one job id, or nothing when the daemon no longer knows the job
// (finished jobs expire a minute after they end).
std::optional<QString> askJobStatus(const TRcloneRC& rclone, const QString& jobId);

// Whether the daemon runs no job. Every call it served in the last minute is listed as a
// job (the listing call itself included), so idle means every listed job has finished; a
// job that has expired in between ("job not found") counts as finished. Throws when the
// daemon cannot be asked or its replies cannot be read.
bool isDaemonIdle(const TRcloneRC& rclone);

// The daemon could not be started, did not answer in time or refused our credentials.
class DaemonUnavailableError : public AppError {
  public:
    using AppError::AppError;
};

// Asks "rc/noop" until the daemon answers "{}", pausing briefly between attempts; throws
// DaemonUnavailableError when it has not answered within `limit` or refuses our credentials.
void waitForDaemon(const TRcloneRC& rclone, std::chrono::milliseconds limit);

// Whether a process started with these arguments is a daemon of the program whose settings
// file is `settingsPath`: an rclone run as `rcd` with that file as its `--config`.
bool isOurDaemonCommandLine(const QStringList& arguments, const QString& settingsPath);
// The running daemons of that settings file; any other rclone process is not ours.
std::vector<ProcessId> ourDaemonProcesses(const QString& settingsPath);

// Stops the daemon on the client's port when it is idle, and waits until the port is free
// again so a new daemon can take it. The daemon is ours because it answers our credentials;
// it names its own process id, and only that process is ended (or, should it not say, the
// daemons of our settings file). Throws when the daemon cannot be asked; nothing is ended then.
void stopOurDaemonWhenIdle(const TRcloneRC& rclone, const QString& settingsPath);

// Stops our daemon whatever it runs (the program is told to end): the one on the client's port
// that names its process id, or else the daemons of our settings file.
void stopOurDaemon(const TRcloneRC& rclone, const QString& settingsPath);

// Waits until nothing accepts connections on the client's port; false after `limit`.
bool waitUntilPortFree(const TRcloneRC& rclone, std::chrono::milliseconds limit);
