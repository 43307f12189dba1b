#pragma once

#include "platform/process_table.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

// Who listens on a loopback TCP port, from the kernel's own tables (Linux: /proc/net/tcp and
// tcp6), so a listener is known before anything is sent to it.

struct PortListener {
    uid_t uid;           // the user that owns the listening socket
    std::uint64_t inode; // the socket, as its holders' descriptors name it ("socket:[inode]")
};

// The listening sockets in one /proc/net/tcp or tcp6 table that take connections to
// 127.0.0.1:`port`: bound to 127.0.0.1 or to every address (0.0.0.0, ::, ::ffff:127.0.0.1).
std::vector<PortListener> parseLoopbackListeners(const QByteArray& table, int port);
// Both tables of this system read.
std::vector<PortListener> loopbackListeners(int port);

// The processes holding the socket open (only those whose descriptors we may read: ours).
std::vector<ProcessId> processesHoldingSocket(std::uint64_t inode);

// The user a process runs under, or nothing when it is gone.
std::optional<uid_t> processOwner(ProcessId pid);
