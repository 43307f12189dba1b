#include "update/update_check.h"

#include "common/errors.h"
#include "platform/system_info.h"
#include "platform/text_codec.h"
#include "update/http_transfer.h"
#include "update/signature_check.h"
#include "update/version_compare.h"

#include <QFile>

namespace {

const QString downloadFailedMessage =
    QStringLiteral("Error al descargar actualización. Realizar actualización manual");

QString newInstallerPath() {
    return tempFolder() + QLatin1Char('/') + newGuidText() + QStringLiteral(".exe");
}

bool isSignedByPublisher(const UpdateSite& site, const QString& installerPath) {
    try {
        const QByteArray signature =
            fetchText(site.baseUrl + QStringLiteral("/cloud/QuorvaneSetup.exe.sig"));
        return verifySignature(installerPath, signature, site.publicKeyBase64);
    } catch (const AppError&) {
        return false; // an unreachable signature counts as a wrong one
    }
}

// Still private to us, and now runnable.
bool makeRunnable(const QString& path) {
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

} // namespace

UpdateOutcome runUpdateCheck(const UpdateSite& site, const QString& installedVersion, bool silent,
                             const UpdateActions& actions) {
    // Used as published: no trimming, so a trailing line break makes the text newer.
    const QString published =
        decodeSystemText(fetchText(site.baseUrl + QStringLiteral("/cloud/version.txt")));
    if (!isNewerVersion(published, installedVersion))
        return UpdateOutcome::UpToDate;
    if (!silent &&
        !actions.ask(QStringLiteral("Hay una actualizacion disponible. ¿Desea actualizar?"),
                     QStringLiteral("Actualizar aplicacion")))
        return UpdateOutcome::Declined;

    const QString installerPath = newInstallerPath();
    if (!downloadToFile(site.baseUrl + QStringLiteral("/cloud/QuorvaneSetup.exe"), installerPath)) {
        actions.inform(downloadFailedMessage);
        return UpdateOutcome::DownloadFailed;
    }
    if (!isSignedByPublisher(site, installerPath) || !makeRunnable(installerPath)) {
        QFile::remove(installerPath);
        actions.inform(downloadFailedMessage);
        return UpdateOutcome::DownloadFailed;
    }
    actions.startInstaller(installerPath);
    return UpdateOutcome::InstallerStarted;
}
