#pragma once

// A daemon that cannot connect to the account says so in every call, in its own words
// ("read metadata failed: Propfind "<url>": dial tcp 192.0.2.7:443: connect: connection
// refused"). The run says it once, plainly; the daemon's words stay in its log.
#include <QString>
#include <optional>

// The plain line for an error of the daemon that says it could not connect ("No se pudo conectar
// con la cuenta <address>: <reason>"); nothing for any other error.
std::optional<QString> unreachableAccountLine(const QString& daemonError,
                                              const QString& accountAddress);

// Keeps the daemon's words in its log, as it writes its own errors: it logs no error of a job
// that ran in the background, and the run said them in its own words. What cannot be written is
// let go (the run has said what matters).
void keepInDaemonLog(const QString& daemonLog, const QString& daemonError);
