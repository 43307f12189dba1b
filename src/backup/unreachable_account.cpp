#include "backup/unreachable_account.h"

#include "platform/durable_append.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

// The reasons a connection fails, as the system words them, in the user's words.
constexpr std::array<std::pair<const char*, const char*>, 5> knownReasons{{
    {"connection refused", "el servidor rechaza la conexión"},
    {"no such host", "no se encuentra el servidor (nombre desconocido)"},
    {"i/o timeout", "el servidor no responde"},
    {"network is unreachable", "no hay conexión a la red"},
    {"no route to host", "no hay camino hasta el servidor"},
}};

QString plainReason(const QString& systemReason) {
    for (const auto& [words, plain] : knownReasons)
        if (systemReason.endsWith(QLatin1String(words)))
            return QString::fromUtf8(plain);
    return systemReason;
}

} // namespace

std::optional<QString> unreachableAccountLine(const QString& daemonError,
                                              const QString& accountAddress) {
    // "dial tcp <address>: <reason>", or "dial tcp: lookup <name>...: <reason>" when the name
    // is not found; the reason runs to the end of the error.
    static const QRegularExpression dial(QStringLiteral("dial tcp(?: \\S+)?: (.+)$"));
    const QRegularExpressionMatch match = dial.match(daemonError);
    if (!match.hasMatch())
        return std::nullopt;
    return QStringLiteral("No se pudo conectar con la cuenta %1: %2")
        .arg(accountAddress, plainReason(match.captured(1)));
}

void keepInDaemonLog(const QString& daemonLog, const QString& daemonError) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    appendDurably(daemonLog, (stamp + QStringLiteral(" ERROR : ") + daemonError + u'\n').toUtf8(),
                  nullptr);
}
