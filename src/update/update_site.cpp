#include "update/update_site.h"

#include "platform/ini_file.h"

namespace {

// Public half of the publisher's signing key; the private half never leaves the release host.
const QString defaultPublicKey = QStringLiteral("RybQgRfVsXHY+xoIH3v1nH3SOgZvWqFzyZm2GoIVZDM=");

// The check appends "/cloud/...", so a base written with a trailing "/" must not double it.
QString withoutTrailingSlashes(QString url) {
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

UpdateSite readUpdateSite(const QString& versionFilePath) {
    const IniFile file(versionFilePath);
    const QString section = QStringLiteral("Quorvane");
    UpdateSite site;
    site.baseUrl = withoutTrailingSlashes(
        file.readString(section, QStringLiteral("servidoractualizaciones"), QString()));
    site.publicKeyBase64 =
        file.readString(section, QStringLiteral("clavepublica"), defaultPublicKey).toLatin1();
    return site;
}
