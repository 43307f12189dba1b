#pragma once

#include "rc/daemon_control.h"
#include "rc/rclone_rc.h"

#include <cstdint>

// Job ids belong to the daemon that gave them: a run remembers its daemon's process id, and
// a run whose daemon has stopped or been replaced cannot learn how its jobs ended.
enum class RunDaemon { Same, Gone, Replaced };

// Whether the daemon that answers now is the run's (`runPid`, 0 when unknown). A daemon that
// refuses the connection or drops it is gone; other errors are thrown.
RunDaemon checkRunDaemon(const TRcloneRC& rclone, std::int64_t runPid);

// What the daemon said when it refused a call: its own error text when its reply carries one,
// else the error's message.
QString daemonErrorText(const AppError& error);
