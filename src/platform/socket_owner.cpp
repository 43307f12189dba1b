/*
 * Finds out which socket, user and process stand at the server's side of a loopback TCP
 * connection. The text tables under /proc/net give the listeners, a sock_diag query gives the
 * accepted end of one connection, and the descriptor links under /proc/<pid>/fd tie a socket's
 * inode to a process. acceptedByProcess joins the last two and asks again while the connection is
 * not yet accepted. Nothing is kept between calls, so an answer describes only the moment it was
 * read.
 */
#include "platform/socket_owner.h"

#include "platform/linux_proc.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <cstring>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr QByteArrayView listenState = "0A";
constexpr std::uint8_t tcpListen = 0x0A; // the same state, as the kernel numbers it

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
    // A table that cannot be opened reads as empty and so yields no listeners.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::vector<PortListener> parseLoopbackListeners(const QByteArray& table, int port) {
    std::vector<PortListener> listeners;
    const QList<QByteArray> lines = table.split('\n');
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The columns are padded with blanks; simplified() collapses them so that the field
        // numbers hold.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // The size test comes first: it drops the empty piece after the last newline before any
        // field is indexed.
        if (fields.size() < 10 || fields[3] != listenState)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        bool portRead = false, uidRead = false, inodeRead = false;
        // Ports are hexadecimal, so 1F90 is 8080. A failed toInt gives 0, which portRead keeps
        // from matching port 0.
        if (local.size() != 2 || local[1].toInt(&portRead, 16) != port || !portRead ||
            !acceptsLoopback(local[0].toUpper()))
            continue;
        const uid_t uid = fields[7].toUInt(&uidRead);
        const std::uint64_t inode = fields[9].toULongLong(&inodeRead);
        // A failed read of the uid would give 0, which is root, so both numbers must have been
        // read.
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

namespace {

// One exact lookup of the kernel's socket table (sock_diag): the socket whose own end is
// `local`:`localPort` and whose peer is `remote`:`remotePort`. Unlike /proc/net/tcp, which
// lists every socket (thousands while closed connections linger), it costs one round trip.
template <typename Address>
std::optional<PortListener> lookUpSocket(int family, const Address& local, int localPort,
                                         const Address& remote, int remotePort) {
    const int channel = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (channel < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = std::uint8_t(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every state is asked for, so the state has to be checked in the reply.
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(std::uint16_t(localPort));
    message.request.id.idiag_dport = htons(std::uint16_t(remotePort));
    // An IPv4 address fills only the first 4 of the 16 bytes; the rest stay zero from the
    // initialisation above.
    std::memcpy(message.request.id.idiag_src, &local, sizeof local);
    std::memcpy(message.request.id.idiag_dst, &remote, sizeof remote);
    message.request.id.idiag_cookie[0] = message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<PortListener> found;
    alignas(nlmsghdr) char reply[8192];
    if (::sendto(channel, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) == ssize_t(sizeof message)) {
        const ssize_t got = ::recv(channel, reply, sizeof reply, 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
        // An error reply has another message type and leaves `found` empty.
        if (got > 0 && NLMSG_OK(header, std::size_t(got)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            // With no such connection the kernel answers with the port's listener instead.
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // Both ports are in network byte order, so they compare without converting back.
            if (socket->id.idiag_dport == htons(std::uint16_t(remotePort)) &&
                socket->idiag_state != tcpListen)
                found = PortListener{socket->idiag_uid, socket->idiag_inode};
        }
    }
    ::close(channel);
    return found;
}

} // namespace

std::optional<PortListener> acceptedEnd(int serverPort, int clientPort) {
    const in_addr loopback{htonl(INADDR_LOOPBACK)};
    // The server's port goes in as the local one: for a client on 50000 and a server on 8080 this
    // asks for 8080 with peer 50000. Swapped, it would find the client's own socket.
    if (auto end = lookUpSocket(AF_INET, loopback, serverPort, loopback, clientPort))
        return end;
    // A listener on every address of both families accepts as IPv6, 127.0.0.1 mapped.
    in6_addr mapped{};
    // Bytes 10 and 11 set to ff and the IPv4 address in the last four make ::ffff:127.0.0.1.
    mapped.s6_addr[10] = mapped.s6_addr[11] = 0xff;
    std::memcpy(&mapped.s6_addr[12], &loopback, sizeof loopback);
    return lookUpSocket(AF_INET6, mapped, serverPort, mapped, clientPort);
}

bool processHoldsSocket(ProcessId pid, std::uint64_t inode) {
    const QString wanted = QStringLiteral("socket:[%1]").arg(inode);
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(folder.c_str()), &::closedir);
    if (!fds)
        return false; // another user's process, or gone
    while (const dirent* fd = ::readdir(fds.get())) {
        if (fd->d_name[0] == '.')
            continue;
        const std::string link = folder + '/' + fd->d_name;
        // A link that cannot be read gives no value, which never equals `wanted`, so the scan goes
        // on.
        if (readProcLink(link.c_str()) == wanted)
            return true;
    }
    return false;
}

std::vector<ProcessId> processesHoldingSocket(std::uint64_t inode) {
    std::vector<ProcessId> holders;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return holders;
    // Processes whose descriptors cannot be listed are passed over silently, so an empty result
    // does not prove that nobody holds the socket.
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
        // A missing connection or another user's socket ends the wait at once; only an inode of 0
        // is worth asking about again.
        if (!end || end->uid != ::geteuid())
            return false;
        if (end->inode != 0)
            return processHoldsSocket(pid, end->inode);
        // Checked after the lookup, so a deadline already past still gets one full try.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

std::optional<uid_t> processOwner(ProcessId pid) {
    // The /proc folder of a process belongs to its effective user, or to root when the process is
    // not dumpable.
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(pid);
    if (::stat(folder.c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}
