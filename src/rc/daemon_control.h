#pragma once

#include "platform/process.h"
#include "platform/process_table.h"
#include "rc/daemon_port.h"
#include "rc/rclone_rc.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// The executable name of the daemon, as the process routines look for it.
inline const QString daemonExecutableName = QStringLiteral("rclone");

// `"<ruta>rclone" rcd --config "<files>Quorvane.conf" --log-file "<files>rclone.log"
// "--exclude=<pattern>"`: the daemon beside the program, its files with the program's files;
// and `--rc-addr 127.0.0.1:<port>` when the port is not rclone's default. The credentials go
// through the environment, never on this line.
QString daemonCommandLine(const QString& ruta, const QString& filesFolder, const QString& exclude,
                          int port = defaultDaemonPort);
// The daemon's log, "<files>rclone.log".
QString daemonLogIn(const QString& filesFolder);
EnvironmentAdditions daemonEnvironment(const RcCredentials& credentials);

// The daemon's process id ("core/pid"), or 0 when its reply does not tell. Throws when the
// daemon cannot be asked.
std::int64_t askDaemonPid(const TRcloneRC& rclone);

// The "job/status" reply for one job id, or nothing when the daemon no longer knows the job
// (finished jobs expire a minute after they end).
std::optional<QString> askJobStatus(const TRcloneRC& rclone, const QString& jobId);

// Whether the job has ended: finished, or no longer known to the daemon (finished jobs expire).
// Throws when the daemon cannot be asked or its reply cannot be read.
bool jobHasEnded(const TRcloneRC& rclone, const QString& jobId);

// Whether the daemon runs no job. Every call it served in the last minute is listed as a
// job (the listing call itself included), so idle means every listed job has finished; a
// job that has expired in between ("job not found") counts as finished. Throws when the
// daemon cannot be asked or its replies cannot be read.
bool isDaemonIdle(const TRcloneRC& rclone);

// Whether the daemon's error text says the folder asked for is not there (or is a file).
bool isFolderNotFound(const QString& daemonError);

// The daemon could not be started, did not answer in time or refused our credentials.
class DaemonUnavailableError : public AppError {
  public:
    using AppError::AppError;
};

// Someone else holds the port the daemon was to listen on: the daemon could not take it.
class DaemonPortTakenError : public DaemonUnavailableError {
  public:
    explicit DaemonPortTakenError(int port);
};

// Who holds the client's port at this moment (rc/daemon_port.h says how it is proven).
using PortCheck = std::function<PortHolder()>;

// Asks "rc/noop" until the daemon answers "{}", pausing briefly between attempts, and asks only
// once `holder` has proven the port's listener to be our daemon, each call proven to reach that
// daemon's process: our credentials never go to anyone else. Returns the daemon's process.
// Throws DaemonPortTakenError when someone else holds the port, DaemonUnavailableError when it
// has not answered within `limit` or refuses our credentials.
ProcessId waitForDaemon(const TRcloneRC& rclone, std::chrono::milliseconds limit,
                        const PortCheck& holder);

// Whether the daemon's log, from where a start began writing, says it could not listen on
// `port` because it is taken.
bool logSaysPortTaken(const QByteArray& logSinceStart, int port);

// Whether a process started with these arguments is a daemon of the program whose settings
// file is `settingsPath`: an rclone run as `rcd` whose `--config` names that same file (an
// absolute path to the same folder on disk, by the same name).
bool isOurDaemonCommandLine(const QStringList& arguments, const QString& settingsPath);
// Whether the process runs under our user with such a command line.
bool isOurDaemonProcess(ProcessId pid, const QString& settingsPath);
// The running daemons of that settings file; any other rclone process is not ours.
std::vector<ProcessId> ourDaemonProcesses(const QString& settingsPath);
// Those of them started to listen on `port`.
std::vector<ProcessId> ourDaemonProcessesOnPort(const QString& settingsPath, int port);
// The port a daemon's arguments tell it to listen on.
int daemonPortOf(const QStringList& arguments);

// Stops `daemon`, proven ours and listening on the client's port, when it is idle, and waits
// until the port is free again so a new daemon can take it. True when it was stopped. Throws
// when the daemon cannot be asked; nothing is ended then.
bool stopOurDaemonWhenIdle(const TRcloneRC& rclone, ProcessId daemon);

// Stops `daemon`, proven ours, whatever it runs (the program is told to end), and waits until
// the client's port is free again. True when it was stopped.
bool stopOurDaemon(const TRcloneRC& rclone, ProcessId daemon);

// Waits until nothing listens on the loopback port; false after `limit`.
bool waitUntilPortFree(int port, std::chrono::milliseconds limit);
