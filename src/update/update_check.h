#pragma once

#include "update/update_site.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

enum class UpdateOutcome {
    NoSite,
    UpToDate,
    Declined,
    DownloadFailed,
    InstallerStarted,
    InstallerNotStarted,
    VersionUnreadable // the site's version could not be fetched
};

// What the check needs of the window: the Yes/No question, the information message, and the
// start of the installer (by its path, as the only argument; false when it did not start).
struct UpdateActions {
    std::function<bool(const QString& text, const QString& caption)> ask;
    std::function<void(const QString& text)> inform;
    std::function<bool(const QString& installerPath)> startInstaller;
};

// One update check. With no site configured, nothing happens (NoSite). Otherwise reads the
// site's published version and, when it is newer than `installedVersion`, asks (unless
// `silent`), downloads the installer into a new private folder (0700) of its own under the
// temporary folder, checks the publisher's signature over that version and the installer's
// digest, and starts it. A failed or unverified download is removed with its folder and
// reported through `inform`. Throws AppError when the version cannot be fetched.
UpdateOutcome runUpdateCheck(const UpdateSite& site, const QString& installedVersion, bool silent,
                             const UpdateActions& actions);

// The steps of runUpdateCheck, for a caller that waits for the network elsewhere than it asks
// and starts (see app/update_session.h).

// The site's published version (without blanks around it) when it is newer than
// `installedVersion`; nothing when it is not. Throws AppError when it cannot be fetched.
std::optional<QByteArray> newerPublishedVersion(const UpdateSite& site,
                                                const QString& installedVersion);
// Whether the user wants the newer version installed.
bool askToUpdate(const UpdateActions& actions);
// The installer of `version`, downloaded into a new private folder and verified, or nothing
// (and nothing left behind).
std::optional<QString> downloadVerifiedInstaller(const UpdateSite& site, const QByteArray& version);
// Starts a verified installer, or reports that the download failed.
UpdateOutcome startVerifiedInstaller(const std::optional<QString>& installerPath,
                                     const UpdateActions& actions);
