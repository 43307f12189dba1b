#pragma once

// A verification against the daemon: every folder of the list compared with this computer's
// copy on the account, and a sample of the files compared byte by byte after a download into a
// private temporary folder (the user's folders are only read).
#include "rc/rclone_rc.h"
#include "verify/daemon_job.h"
#include "verify/verification_result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct VerificationSetup {
    QStringList folders;   // the folder list
    QString destinoremoto; // where the copies go: "Quorvane:PC01/"
    QString exclude;       // the copies' exclusion: excluded files are not expected there
    // The start of the last backup run without errors; files changed since are pending.
    std::optional<QDateTime> changedSince;
    std::int64_t sampleBound = 0;
    Coverage coverage;     // where the round over the backup goes on
    QString scratchParent; // where the private folder for the downloads is made
    QString daemonConfig;  // the daemon's configuration file, for the commands it starts
    QString bandwidthRate; // the rate those commands keep to ("512k"); empty: no limit
};

// Where one folder's verification looks, as the copy reads and writes it: the folder as the
// daemon reads it locally and its copy's place on the account.
struct VerifiedFolder {
    QString localFs;
    QString accountFs;
};
VerifiedFolder verifiedFolder(const QString& destinoremoto, const QString& folder);

// Verifies every folder, telling its progress to `lines` and letting `pause` pass between two
// questions to the daemon. Stops at the first call the daemon does not answer.
VerificationResult verifyBackup(const TRcloneRC& rclone, const VerificationSetup& setup,
                                const LineSink& lines, const Pause& pause);
