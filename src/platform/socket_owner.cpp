#include "platform/socket_owner.h"

#include "platform/linux_proc.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr QByteArrayView listenState = "0A";

// An address column of the table: hexadecimal, each 32-bit word in the machine's byte order.
bool acceptsLoopback(const QByteArray& address) {
    if (address.size() == 8) // IPv4
        return address == "0100007F" || address == "00000000";
    if (address.size() == 32) // IPv6
        return address == "00000000000000000000000000000000" ||
               address == "0000000000000000FFFF00000100007F" ||
               address == "0000000000000000FFFF000000000000";
    return false;
}

QByteArray readAllOf(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace {

// One line of a /proc/net/tcp or tcp6 table: "sl local_address rem_address st tx:rx tr:when
// retrnsmt uid timeout inode ...", addresses as "<hex address>:<hex port>".
struct TableLine {
    QByteArray localAddress, remoteAddress, state;
    int localPort = 0, remotePort = 0;
    uid_t uid = 0;
    std::uint64_t inode = 0;
};

std::optional<TableLine> parseTableLine(const QByteArray& text) {
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() < 10)
        return std::nullopt;
    const QList<QByteArray> local = fields[1].split(':'), remote = fields[2].split(':');
    if (local.size() != 2 || remote.size() != 2)
        return std::nullopt;
    bool read[4] = {};
    TableLine line{local[0].toUpper(), remote[0].toUpper(), fields[3]};
    line.localPort = local[1].toInt(&read[0], 16);
    line.remotePort = remote[1].toInt(&read[1], 16);
    line.uid = fields[7].toUInt(&read[2]);
    line.inode = fields[9].toULongLong(&read[3]);
    if (!read[0] || !read[1] || !read[2] || !read[3])
        return std::nullopt;
    return line;
}

std::vector<TableLine> tableLines(const QByteArray& table) {
    std::vector<TableLine> lines;
    const QList<QByteArray> texts = table.split('\n');
    for (qsizetype i = 1; i < texts.size(); ++i) // the first line is the header
        if (const std::optional<TableLine> line = parseTableLine(texts[i]))
            lines.push_back(*line);
    return lines;
}

// 127.0.0.1 itself, as an IPv4 table or an IPv6 one (mapped) writes it.
bool isLoopbackAddress(const QByteArray& address) {
    return address == "0100007F" || address == "0000000000000000FFFF00000100007F";
}

} // namespace

std::vector<PortListener> parseLoopbackListeners(const QByteArray& table, int port) {
    std::vector<PortListener> listeners;
    for (const TableLine& line : tableLines(table))
        if (line.state == listenState && line.localPort == port &&
            acceptsLoopback(line.localAddress))
            listeners.push_back({line.uid, line.inode});
    return listeners;
}

std::optional<PortListener> parseAcceptedEnd(const QByteArray& table, int serverPort,
                                             int clientPort) {
    for (const TableLine& line : tableLines(table))
        if (line.state != listenState && line.localPort == serverPort &&
            line.remotePort == clientPort && isLoopbackAddress(line.localAddress) &&
            isLoopbackAddress(line.remoteAddress))
            return PortListener{line.uid, line.inode};
    return std::nullopt;
}

std::optional<PortListener> acceptedEnd(int serverPort, int clientPort) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const auto end = parseAcceptedEnd(readAllOf(table), serverPort, clientPort))
            return end;
    return std::nullopt;
}

std::vector<PortListener> loopbackListeners(int port) {
    std::vector<PortListener> listeners = parseLoopbackListeners(readAllOf("/proc/net/tcp"), port);
    for (const PortListener& listener : parseLoopbackListeners(readAllOf("/proc/net/tcp6"), port))
        listeners.push_back(listener);
    return listeners;
}

bool processHoldsSocket(ProcessId pid, std::uint64_t inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + ']';
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(folder.c_str()), &::closedir);
    if (!fds)
        return false; // another user's process, or gone
    while (const dirent* fd = ::readdir(fds.get())) {
        if (fd->d_name[0] == '.')
            continue;
        const std::string link = folder + '/' + fd->d_name;
        if (readProcLink(link.c_str()) == QString::fromStdString(wanted))
            return true;
    }
    return false;
}

std::vector<ProcessId> processesHoldingSocket(std::uint64_t inode) {
    std::vector<ProcessId> holders;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return holders;
    while (const dirent* entry = ::readdir(proc.get()))
        if (const std::optional<pid_t> pid = parsePid(entry->d_name))
            if (processHoldsSocket(*pid, inode))
                holders.push_back(*pid);
    return holders;
}

bool acceptedByProcess(ProcessId pid, int serverPort, int clientPort,
                       std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::optional<PortListener> end = acceptedEnd(serverPort, clientPort);
        if (!end || end->uid != ::geteuid())
            return false;
        if (end->inode != 0)
            return processHoldsSocket(pid, end->inode);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<uid_t> processOwner(ProcessId pid) {
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}
