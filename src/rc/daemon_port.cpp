#include "rc/daemon_port.h"

#include "platform/atomic_file.h"
#include "rc/rc_credentials.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

QString keptPortPath(const QString& programFolder) {
    return QFileInfo(rcCredentialsPath(programFolder)).absolutePath() + QStringLiteral("/.rc-port");
}

int parseKeptPort(const QByteArray& text) {
    bool number = false;
    const int port = text.trimmed().toInt(&number);
    return number && port > 0 && port <= 65535 ? port : defaultDaemonPort;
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
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    return probe.serverPort();
}

PortHolder portHolder(const TRcloneRC& rclone) {
    try {
        rclone.rc(QStringLiteral("rc/noop"), QStringLiteral("{}"));
        return PortHolder::OurDaemon;
    } catch (const SocketError& error) {
        return error.code == 10061 ? PortHolder::Nobody : PortHolder::Someone;
    } catch (const std::exception&) {
        return PortHolder::Someone; // our credentials refused, or not a daemon at all
    }
}

int chooseDaemonPort(const QString& programFolder, const TRcloneRC& rclone) {
    TRcloneRC probe = rclone;
    probe.setPort(loadKeptPort(programFolder));
    if (portHolder(probe) != PortHolder::Someone)
        return probe.port();
    const std::optional<int> free = pickFreeDaemonPort();
    if (!free)
        return probe.port();
    keepPort(programFolder, *free);
    return *free;
}
