/*
 * Settles which loopback port the daemon uses and who holds it. chooseDaemonPort loads the kept
 * port, portHolder gathers its listeners and the processes behind them, and judgeListeners
 * decides. Another port is picked and saved only when someone else holds the kept one.
 */
#include "rc/daemon_port.h"

#include "platform/atomic_file.h"
#include "platform/socket_owner.h"
#include "rc/daemon_control.h"
#include "rc/rc_credentials.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include <unistd.h>

QString keptPortPath(const QString& programFolder) {
    return QFileInfo(rcCredentialsPath(programFolder)).absolutePath() + QStringLiteral("/.rc-port");
}

int parseKeptPort(const QByteArray& text) {
    bool number = false;
    const int port = text.trimmed().toInt(&number);
    // "5580\n" gives 5580; "80", "70000" and "abc" give the default.
    return number && port >= 1024 && port <= 65535 ? port : defaultDaemonPort;
}

int loadKeptPort(const QString& programFolder) {
    QFile file(keptPortPath(programFolder));
    if (!file.open(QIODevice::ReadOnly))
        return defaultDaemonPort;
    return parseKeptPort(file.read(64));
}

bool keepPort(const QString& programFolder, int port) {
    return replaceFileAtomically(keptPortPath(programFolder), QByteArray::number(port) + '\n',
                                 nullptr, FileAccess::OwnerOnly);
}

std::optional<int> pickFreeDaemonPort() {
    QTcpServer probe;
    // Port 0 lets the system choose. The probe closes on return, which releases the port for the
    // daemon.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    return probe.serverPort();
}

PortHolder judgeListeners(const std::vector<PortListener>& listeners,
                          const std::function<std::vector<ProcessId>(std::uint64_t)>& holdersOf,
                          const std::function<bool(ProcessId)>& isOurDaemon) {
    if (listeners.empty())
        return {PortHolder::Nobody};
    // 0 means no listener judged yet. Listeners held by processes 40 and 40 give our daemon 40; 40
    // and 41 give Someone.
    ProcessId daemon = 0;
    for (const PortListener& listener : listeners) {
        if (listener.uid != ::geteuid())
            return {PortHolder::Someone};
        // A socket shared by two processes answers from either: it is no proof of one daemon.
        const std::vector<ProcessId> holders = holdersOf(listener.inode);
        if (holders.size() != 1 || (daemon != 0 && holders.front() != daemon) ||
            !isOurDaemon(holders.front()))
            return {PortHolder::Someone};
        daemon = holders.front();
    }
    return {PortHolder::OurDaemon, daemon};
}

PortHolder portHolder(int port, const QString& settingsPath) {
    return judgeListeners(loopbackListeners(port), processesHoldingSocket,
                          [&](ProcessId pid) { return isOurDaemonProcess(pid, settingsPath); });
}

DaemonPortChoice chooseDaemonPort(const QString& filesFolder, const QString& settingsPath) {
    const int kept = loadKeptPort(filesFolder);
    const PortHolder holder = portHolder(kept, settingsPath);
    if (holder.kind != PortHolder::Someone)
        return {kept, holder};
    const std::optional<int> free = pickFreeDaemonPort();
    // Without a free port the kept one goes back with its Someone holder, so the caller still sees
    // the conflict.
    if (!free)
        return {kept, holder};
    // A failed save does not matter to this start, which uses the port anyway.
    keepPort(filesFolder, *free);
    return {*free, PortHolder{}};
}
