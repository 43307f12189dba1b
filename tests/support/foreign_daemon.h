#pragma once

#include "devtools/rclone_daemon.h"
#include "rc/rclone_rc.h"
#include "support/program_folder.h"

// Another user's daemon on the program's default port, with credentials of its own: one the
// program must leave alone.
inline RcloneDaemonOptions foreignDaemonOnDefaultPort() {
    RcloneDaemonOptions options;
    options.port = defaultDaemonPort;
    options.credentials = {QStringLiteral("otro"), QStringLiteral("otra-clave")};
    options.program = installedRclone();
    return options;
}
