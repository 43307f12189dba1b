#pragma once

#include "platform/process_table.h"
#include "rc/rclone_rc.h"

#include "platform/socket_owner.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// The daemon's remote-control port is rclone's own (defaultDaemonPort) unless someone else
// holds it, in which case the program takes a free loopback port of its own and keeps it
// beside its credentials.

// The file that keeps the port, in the same folder as the credentials.
QString keptPortPath(const QString& programFolder);

// The kept port read from its text; the default when the text is not a port a user's program
// may listen on (1024 to 65535).
int parseKeptPort(const QByteArray& text);
int loadKeptPort(const QString& programFolder);
// Keeps the port for later starts; false when it could not be written.
bool keepPort(const QString& programFolder, int port);

// A loopback port that nobody listens on at this moment; nothing when none can be had.
std::optional<int> pickFreeDaemonPort();

// Who listens on a loopback port, proven from the system's tables before anything is sent
// there: nobody; a daemon of ours (every listener on the port is a socket of our user held by
// one process, and that process is an `rcd` with our settings file as its `--config`); or
// someone else (another program, another user, the user's own rclone with an open remote
// control, or anything that cannot be told).
struct PortHolder {
    enum Kind { Nobody, OurDaemon, Someone } kind = Nobody;
    ProcessId daemon = 0; // the daemon's process, for OurDaemon
};
PortHolder portHolder(int port, const QString& settingsPath);
// The same judgement from what the tables say: the port's listeners, the processes holding a
// socket, and whether a process is a daemon of ours.
PortHolder judgeListeners(const std::vector<PortListener>& listeners,
                          const std::function<std::vector<ProcessId>(std::uint64_t)>& holdersOf,
                          const std::function<bool(ProcessId)>& isOurDaemon);

// The port this start uses: the kept one (or the default) when nobody or our daemon holds it;
// otherwise a free one, which is then kept. Says nothing either way. The holder found comes
// with it, so the start asks the system's tables once.
struct DaemonPortChoice {
    int port = 0;
    PortHolder holder; // nobody for a port just picked free
};
DaemonPortChoice chooseDaemonPort(const QString& filesFolder, const QString& settingsPath);
