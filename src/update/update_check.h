#pragma once

#include "update/update_site.h"

#include <QString>
#include <functional>

enum class UpdateOutcome {
    NoSite,
    UpToDate,
    Declined,
    DownloadFailed,
    InstallerStarted,
    InstallerNotStarted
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
