#pragma once

// A call that may take long (a listing of the whole account, a download) run as a job of the
// daemon and waited for, so it is held to no call's time limit.
#include "common/wait_hooks.h"
#include "rc/json_value.h"
#include "rc/rclone_rc.h"

#include <optional>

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
