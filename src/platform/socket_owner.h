#pragma once

#include "platform/process_table.h"

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

// Who listens on a loopback TCP port, from the kernel's own tables (Linux: /proc/net/tcp and
// tcp6), so a listener is known before anything is sent to it.

struct PortListener {
    uid_t uid;           // the user that owns the socket
    std::uint64_t inode; // the socket, as its holders' descriptors name it ("socket:[inode]")
};

// The listening sockets in one /proc/net/tcp or tcp6 table that take connections to
// 127.0.0.1:`port`: bound to 127.0.0.1 or to every address (0.0.0.0, ::, ::ffff:127.0.0.1).
std::vector<PortListener> parseLoopbackListeners(const QByteArray& table, int port);
// Both tables of this system read.
std::vector<PortListener> loopbackListeners(int port);

// The server's end of a loopback connection made from 127.0.0.1:`clientPort` to
// 127.0.0.1:`serverPort`, asked of the kernel: the socket the listener accepted, with the user
// it belongs to. Its inode is 0 while the connection waits in the listener's queue, not yet
// accepted. Nothing when there is no such connection.
std::optional<PortListener> acceptedEnd(int serverPort, int clientPort);

// The processes holding the socket open (only those whose descriptors we may read: ours).
std::vector<ProcessId> processesHoldingSocket(std::uint64_t inode);
// Whether that one process holds the socket open.
bool processHoldsSocket(ProcessId pid, std::uint64_t inode);

// Whether the connection made from `clientPort` to `serverPort` was accepted by a socket of
// this user that `pid` holds: the proof that whoever reads what is written next is that
// process. A connection still waiting to be accepted is asked about again until `deadline`.
bool acceptedByProcess(ProcessId pid, int serverPort, int clientPort,
                       std::chrono::steady_clock::time_point deadline);

// The user a process runs under, or nothing when it is gone.
std::optional<uid_t> processOwner(ProcessId pid);
