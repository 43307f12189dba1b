#include "platform/socket_owner.h"

#include "platform/linux_proc.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>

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

std::vector<PortListener> parseLoopbackListeners(const QByteArray& table, int port) {
    std::vector<PortListener> listeners;
    const QList<QByteArray> lines = table.split('\n');
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != listenState)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        bool portRead = false, uidRead = false, inodeRead = false;
        if (local.size() != 2 || local[1].toInt(&portRead, 16) != port || !portRead ||
            !acceptsLoopback(local[0].toUpper()))
            continue;
        const uid_t uid = fields[7].toUInt(&uidRead);
        const std::uint64_t inode = fields[9].toULongLong(&inodeRead);
        if (uidRead && inodeRead)
            listeners.push_back({uid, inode});
    }
    return listeners;
}

std::vector<PortListener> loopbackListeners(int port) {
    std::vector<PortListener> listeners = parseLoopbackListeners(readAllOf("/proc/net/tcp"), port);
    for (const PortListener& listener : parseLoopbackListeners(readAllOf("/proc/net/tcp6"), port))
        listeners.push_back(listener);
    return listeners;
}

std::vector<ProcessId> processesHoldingSocket(std::uint64_t inode) {
    std::vector<ProcessId> holders;
    const QString wanted = QStringLiteral("socket:[%1]").arg(inode);
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return holders;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::optional<pid_t> pid = parsePid(entry->d_name);
        if (!pid)
            continue;
        const std::string folder = "/proc/" + std::to_string(*pid) + "/fd";
        const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(folder.c_str()), &::closedir);
        if (!fds)
            continue; // another user's process, or gone
        while (const dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.')
                continue;
            const std::string link = folder + '/' + fd->d_name;
            if (readProcLink(link.c_str()) == wanted) {
                holders.push_back(*pid);
                break;
            }
        }
    }
    return holders;
}

std::optional<uid_t> processOwner(ProcessId pid) {
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}
