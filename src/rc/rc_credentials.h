#pragma once

#include "rc/rclone_rc.h"

#include <QString>

// The remote-control user name and password shared by every start of the program on this
// computer: made at the first start and kept in a file in the program folder that only its
// owner can read, so a later start can query (and stop) a daemon an earlier one left running.
// When the file can be neither read nor written, credentials for this run alone are made.
RcCredentials loadOrCreateRcCredentials(const QString& programFolder);

QString rcCredentialsPath(const QString& programFolder);
