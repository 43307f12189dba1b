#pragma once

// A call that may take long (a listing of the whole account, a download) run as a job of the
// daemon and waited for, so it is held to no call's time limit.
#include "common/wait_hooks.h"
#include "rc/json_value.h"
#include "rc/rclone_rc.h"

#include <QStringList>

#include <optional>
#include <vector>

struct JobEnd {
    bool success = false;
    QString error;                   // the daemon's error text when it failed
    std::optional<JsonValue> status; // the whole "job/status" reply; its "output" is the result
};

// Sends `body` (an object without "_async") as an asynchronous call and asks for its job until
// it ends. A refused call ends like a failed job, with the daemon's error text. Throws
// SocketError and ConnectionClosedError when the daemon cannot be asked.
JobEnd runDaemonJob(const TRcloneRC& rclone, const QString& method, const QString& body,
                    const Pause& pause);
// The same for several calls of one method at once: all are sent, then waited for together.
// Their ends in the order of `bodies`.
std::vector<JobEnd> runDaemonJobs(const TRcloneRC& rclone, const QString& method,
                                  const QStringList& bodies, const Pause& pause);
