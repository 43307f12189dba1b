#pragma once

#include "update/update_site.h"

#include <QString>
#include <functional>

enum class UpdateOutcome { UpToDate, Declined, DownloadFailed, InstallerStarted };

// What the check needs of the window: the Yes/No question, the information message, and the
// start of the installer (the window passes runProcess and ends its event loop afterwards).
struct UpdateActions {
    std::function<bool(const QString& text, const QString& caption)> ask;
    std::function<void(const QString& text)> inform;
    std::function<void(const QString& installerPath)> startInstaller;
};

// One update check: reads the site's published version and, when it is newer than
// `installedVersion`, asks (unless `silent`), downloads the installer into TEMP under a new GUID
// name, checks the publisher's signature and starts it. A failed or unverified download is
// removed and reported through `inform`. Throws AppError when the version cannot be fetched.
UpdateOutcome runUpdateCheck(const UpdateSite& site, const QString& installedVersion, bool silent,
                             const UpdateActions& actions);
