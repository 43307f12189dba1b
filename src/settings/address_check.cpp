/*
 * Decides whether the addresses in the settings can be stored, and words the message for the first
 * one that cannot. addressProblem passes the server and then the notification address to
 * problemOf, which asks isStorableAddress, so both fields follow one rule.
 */
#include "settings/address_check.h"

#include <QUrl>

namespace {

std::optional<QString> problemOf(const QString& field, const QString& address) {
    if (isStorableAddress(address))
        return std::nullopt;
    return QStringLiteral("La dirección de \"%1\" debe empezar por http:// o https:// y nombrar "
                          "un servidor (por ejemplo https://nube.example.org/webdav), no \"%2\". "
                          "No se ha guardado la configuración")
        .arg(field, address);
}

} // namespace

bool isStorableAddress(const QString& address) {
    if (address.isEmpty())
        return true;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
           // QUrl takes "http:host" too; the daemon and the report's post do not.
           address.mid(scheme.size(), 3) == u"://";
}

std::optional<QString> addressProblem(const TConfiguracion& settings) {
    if (auto problem = problemOf(QStringLiteral("Servidor"), settings.url))
        return problem;
    return problemOf(QStringLiteral("Notificaciones"), settings.urlnotificaciones);
}
