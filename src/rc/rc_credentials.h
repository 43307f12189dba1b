#pragma once

#include "rc/rclone_rc.h"

#include <QString>
#include <optional>

// The remote-control user name and password of the daemon of ours that runs now. They are made
// anew at every start of a daemon of ours and kept in a file beside the settings that only its
// owner can read, so a later start can query (and stop) a daemon an earlier one left running;
// credentials caught by anyone once are of no use to the next daemon.

// New credentials, kept in the file. Throws DaemonUnavailableError when it cannot be written:
// a daemon whose credentials are kept nowhere could be neither asked nor stopped by a later
// start.
RcCredentials newRcCredentials(const QString& filesFolder);
// The kept credentials, or nothing when there are none.
std::optional<RcCredentials> loadRcCredentials(const QString& filesFolder);

QString rcCredentialsPath(const QString& filesFolder);
