/*
 * Makes, stores and reloads the login for the daemon's remote control. The file holds two lines,
 * user name and then password, and the writer and the reader must agree on that layout. New
 * credentials reach the caller only after they have been written.
 */
#include "rc/rc_credentials.h"

#include "platform/atomic_file.h"
#include "rc/daemon_control.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

const QString userName = QStringLiteral("quorvane");

QString newSecret() {
    // The 32 bytes are filled as eight 32-bit words, so the size must stay a multiple of four. In
    // Base64 without padding they become 43 characters, none of them a line break that would split
    // the stored password.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<RcCredentials> readCredentials(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A file written here splits into three parts, the last one empty after the final line break,
    // so more than two is normal. A missing or blank line counts as no credentials.
    if (lines.size() < 2 || lines[0].trimmed().isEmpty() || lines[1].trimmed().isEmpty())
        return std::nullopt;
    return RcCredentials{QString::fromUtf8(lines[0].trimmed()),
                         QString::fromUtf8(lines[1].trimmed())};
}

bool writeCredentials(const QString& path, const RcCredentials& credentials) {
    const QByteArray text =
        (credentials.user + QLatin1Char('\n') + credentials.password + QLatin1Char('\n')).toUtf8();
    return replaceFileAtomically(path, text, nullptr, FileAccess::OwnerOnly);
}

} // namespace

QString rcCredentialsPath(const QString& filesFolder) {
    // Plain concatenation: `filesFolder` must already end with its separator.
    return filesFolder + QStringLiteral(".rc-credentials");
}

RcCredentials newRcCredentials(const QString& filesFolder) {
    const RcCredentials fresh{userName, newSecret()};
    if (!writeCredentials(rcCredentialsPath(filesFolder), fresh))
        throw DaemonUnavailableError(
            QStringLiteral("No se pueden guardar las credenciales del servicio de copias en %1; "
                           "el servicio no se inicia")
                .arg(rcCredentialsPath(filesFolder)));
    return fresh;
}

std::optional<RcCredentials> loadRcCredentials(const QString& filesFolder) {
    return readCredentials(rcCredentialsPath(filesFolder));
}
