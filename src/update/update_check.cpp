/*
 * Takes an update from the site's version text to a started installer. The version bytes fetched
 * first are handed through every later step, because the signature is checked over them together
 * with the installer's digest. An empty optional ends the run: from newerPublishedVersion it means
 * nothing to install, from downloadVerifiedInstaller that some step failed. No state is kept
 * between calls, so a caller may run the steps one by one, in the order runUpdateCheck uses.
 */
#include "update/update_check.h"

#include "common/errors.h"
#include "platform/system_info.h"
#include "platform/text_codec.h"
#include "update/http_transfer.h"
#include "update/signature_check.h"
#include "update/version_compare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

const QString downloadFailedMessage =
    QStringLiteral("Error al descargar actualización. Realizar actualización manual");
const QString installerName = QStringLiteral("QuorvaneSetup.exe");

// A version text and a signature are a line each; an installer of the program is a few tens of
// megabytes. Anything larger is not what the site should serve.
constexpr qint64 versionTextLimit = 4 * 1024;
constexpr qint64 signatureLimit = 4 * 1024;
constexpr qint64 installerLimit = 512 * 1024 * 1024;

// A new folder only we can enter (QTemporaryDir makes it 0700), so nobody else sharing the
// temporary folder can swap the installer between its check and its start.
std::optional<QString> newPrivateFolder() {
    QTemporaryDir folder(tempFolder() + QStringLiteral("/quorvane-update-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    // The folder must outlive this function: with automatic removal on, it would vanish when
    // `folder` goes out of scope. From here on the caller has to remove it.
    folder.setAutoRemove(false);
    return folder.path();
}

bool isSignedByPublisher(const UpdateSite& site, const QByteArray& version,
                         const QString& installerPath) {
    try {
        const QByteArray signature = fetchText(
            site.baseUrl + QStringLiteral("/cloud/QuorvaneSetup.exe.sig"), signatureLimit);
        // Hashes the file at installerPath, so the download must be complete and closed before
        // this call.
        return verifyRelease(installerPath, version, signature, site.publicKeyBase64);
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

std::optional<QByteArray> newerPublishedVersion(const UpdateSite& site,
                                                const QString& installedVersion) {
    const QByteArray versionText =
        fetchText(site.baseUrl + QStringLiteral("/cloud/version.txt"), versionTextLimit);
    // The decoded text serves only this comparison. What is returned stays as the site's own
    // bytes, since those go into the signed statement.
    if (!isNewerVersion(decodeSystemText(versionText), installedVersion))
        return std::nullopt;
    return versionText.trimmed();
}

bool askToUpdate(const UpdateActions& actions) {
    return actions.ask(QStringLiteral("Hay una actualizacion disponible. ¿Desea actualizar?"),
                       QStringLiteral("Actualizar aplicacion"));
}

std::optional<QString> downloadVerifiedInstaller(const UpdateSite& site,
                                                 const QByteArray& version) {
    const auto folder = newPrivateFolder();
    if (!folder)
        return std::nullopt;
    const QString installerPath = *folder + QLatin1Char('/') + installerName;
    // The order matters: the file gets its execute permission only after the signature has
    // matched.
    if (downloadToFile(site.baseUrl + QStringLiteral("/cloud/QuorvaneSetup.exe"), installerPath,
                       installerLimit) &&
        isSignedByPublisher(site, version, installerPath) && makeRunnable(installerPath))
        return installerPath;
    // downloadToFile removes only its own failed file; an installer that was saved but failed a
    // later step is still in the folder, and goes with it here.
    QDir(*folder).removeRecursively();
    return std::nullopt;
}

UpdateOutcome startVerifiedInstaller(const std::optional<QString>& installerPath,
                                     const UpdateActions& actions) {
    // Empty stands for any failure, from creating the folder to setting permissions, and all of
    // them show the same message.
    if (!installerPath) {
        actions.inform(downloadFailedMessage);
        return UpdateOutcome::DownloadFailed;
    }
    return actions.startInstaller(*installerPath) ? UpdateOutcome::InstallerStarted
                                                  : UpdateOutcome::InstallerNotStarted;
}

UpdateOutcome runUpdateCheck(const UpdateSite& site, const QString& installedVersion, bool silent,
                             const UpdateActions& actions) {
    if (site.baseUrl.isEmpty())
        return UpdateOutcome::NoSite;
    const std::optional<QByteArray> version = newerPublishedVersion(site, installedVersion);
    if (!version)
        return UpdateOutcome::UpToDate;
    // Silent skips only the question; a failed download is still reported through `inform`.
    if (!silent && !askToUpdate(actions))
        return UpdateOutcome::Declined;
    return startVerifiedInstaller(downloadVerifiedInstaller(site, *version), actions);
}
