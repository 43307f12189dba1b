/*
 * Turns requests for the daemon into a remote-control method and a JSON body, sends them through
 * the shared client and turns the replies into typed values. The listings build on one another:
 * folderNames filters folderEntries, and folderTotals adds up what filesBelow returns. Besides the
 * client reference, the object keeps the bandwidth text last applied and the rate worked out from
 * it; applyBandwidth writes both, and followBandwidthTimetable compares them with the rate due at
 * a later time.
 */
#include "app/daemon_session.h"

#include "backup/run_daemon.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "rc/json_string.h"
#include "restore/restore_plan.h"
#include "settings/bandwidth_request.h"
#include "settings/password_request.h"

#include <algorithm>

namespace {

const QString noArguments = QStringLiteral("{}");

// An account folder as the daemon's listing and deletion take it.
QString accountFolderBody(const QString& accountPath) {
    // jsonString supplies the quotes as well as the escapes, so the path is passed raw; one
    // escaped beforehand would reach the daemon escaped twice.
    return QStringLiteral("{\"fs\":\"Quorvane:\",\"remote\":") + jsonString(accountPath) + u'}';
}

} // namespace

void DaemonSession::resetStatistics() const {
    rclone.rc(QStringLiteral("core/stats-reset"), noArguments);
}

TStats DaemonSession::statistics() const {
    TStats stats;
    stats.parseJSON(rclone.rc(QStringLiteral("core/stats"), noArguments));
    return stats;
}

StartedJob DaemonSession::startCopy(const QString& body) const {
    const QString reply = rclone.rcVerbatim(QStringLiteral("sync/copy"), body);
    // The parsed reply lives as long as the member taken from it.
    const std::optional<JsonValue> parsed = parseReply(reply);
    const JsonValue& jobid = memberValue(parsed, QStringLiteral("jobid"));
    return {jsonToInt64(jobid), jobid.valueText()};
}

void DaemonSession::stopJob(std::int64_t jobId) const {
    // The id goes in as a bare number: 42 gives {"jobid":42}.
    rclone.rc(QStringLiteral("job/stop"), QStringLiteral("{\"jobid\":%1}").arg(jobId));
}

void DaemonSession::setBandwidth(const QString& rate) const {
    // Sent as built: the body is JSON already.
    rclone.rcVerbatim(QStringLiteral("core/bwlimit"), bandwidthRequestBody(rate));
}

void DaemonSession::forgetAccount() const {
    rclone.rc(QStringLiteral("fscache/clear"), noArguments);
}

QString DaemonSession::setAccountPassword(const QString& password) const {
    // Sent as built: the password's escapes and backslashes must reach the daemon.
    return rclone.rcVerbatim(QStringLiteral("config/password"), buildPasswordRequest(password));
}

QString DaemonSession::listAccountTop() const {
    return rclone.rc(QStringLiteral("operations/list"),
                     QStringLiteral("{\"fs\":\"Quorvane:\",\"remote\":\"\"}"));
}

QString DaemonSession::applyBandwidth(const QString& bandwidth, const QDateTime& now) {
    // Kept before the call: a refused value is told once, not at every tick.
    appliedText = bandwidth;
    // Kept together with the text, whatever the daemon answers. With a timetable that goes from
    // 512k to off at 19:00, a call at 18:00 keeps 512k, and followBandwidthTimetable sends nothing
    // more until its own reckoning gives off.
    appliedRate = bandwidthRateAt(bandwidth, now);
    try {
        setBandwidth(appliedRate);
    } catch (const ProtocolError& refused) {
        return bandwidthRefusedMessage(bandwidth, daemonErrorText(refused));
    } catch (const SocketError&) {
        // No daemon runs: the kept text is given to the next one when it answers.
    } catch (const AppError& error) {
        return bandwidthNotAppliedMessage(bandwidth, error.message());
    }
    return {};
}

QString DaemonSession::followBandwidthTimetable(const QDateTime& now) {
    // Only a null text means that nothing was applied yet; an empty one is still compared. An
    // unchanged rate returns without a call even if the daemon was replaced meanwhile, so a new
    // daemon must get its rate through applyBandwidth with the kept text.
    if (appliedText.isNull() || bandwidthRateAt(appliedText, now) == appliedRate)
        return {};
    return applyBandwidth(appliedText, now);
}

std::vector<AccountEntry> DaemonSession::folderEntries(const QString& accountPath) const {
    try {
        return parseListing(
            rclone.rcVerbatim(QStringLiteral("operations/list"), listRequestBody(accountPath)));
    } catch (const ProtocolError& error) {
        // Only the answer that the folder does not exist becomes an empty result, which a caller
        // cannot tell from an empty folder. Other refusals are thrown on, so that a failed listing
        // is not taken for a folder without entries.
        if (!isFolderNotFound(error.body))
            throw;
    }
    return {};
}

QStringList DaemonSession::folderNames(const QString& accountPath) const {
    QStringList names;
    for (const AccountEntry& entry : folderEntries(accountPath))
        if (entry.isFolder)
            names << entry.name;
    return names;
}

std::vector<AccountEntry> DaemonSession::filesBelow(const QString& accountPath) const {
    std::vector<AccountEntry> files;
    try {
        files = parseListing(rclone.rcVerbatim(QStringLiteral("operations/list"),
                                               listRequestBody(accountPath, true)));
    } catch (const ProtocolError& error) {
        if (!isFolderNotFound(error.body))
            throw;
    }
    // The listing of the whole tree can hold folders too; without this step folderTotals, which
    // counts each entry as a file, would count them.
    std::erase_if(files, [](const AccountEntry& entry) { return entry.isFolder; });
    return files;
}

FolderTotals DaemonSession::folderTotals(const QString& accountPath) const {
    FolderTotals totals;
    for (const AccountEntry& file : filesBelow(accountPath)) {
        ++totals.files;
        // A negative size adds nothing to the bytes, though the file still counts: sizes 100, -1
        // and 50 give 3 files and 150 bytes.
        totals.bytes += std::max<std::int64_t>(file.size, 0);
    }
    return totals;
}

void DaemonSession::purgeFolder(const QString& accountPath) const {
    // Unlike in the listings, a missing folder gets no special treatment here: the daemon's error
    // reaches the caller.
    rclone.rcVerbatim(QStringLiteral("operations/purge"), accountFolderBody(accountPath));
}

void DaemonSession::deleteFile(const QString& accountPath) const {
    rclone.rcVerbatim(QStringLiteral("operations/deletefile"), accountFolderBody(accountPath));
}

void DaemonSession::uploadFile(const QString& localFolder, const QString& name,
                               const QString& accountPath) const {
    // Each side is a root and a path below it. The local root is the folder behind rclone's
    // ":local:" prefix, and the target's file name comes from accountPath, so the copy may bear
    // another name than the local file.
    rclone.rcVerbatim(QStringLiteral("operations/copyfile"),
                      QStringLiteral("{\"srcFs\":") +
                          jsonString(QStringLiteral(":local:") + localFolder) +
                          QStringLiteral(",\"srcRemote\":") + jsonString(name) +
                          QStringLiteral(",\"dstFs\":") + jsonString(accountRemote) +
                          QStringLiteral(",\"dstRemote\":") + jsonString(accountPath) + u'}');
}

void DaemonSession::fetchFile(const QString& accountPath, const QString& localFolder,
                              const QString& name) const {
    // The same call as in uploadFile with the two sides exchanged: here `name` decides what the
    // local file is called.
    rclone.rcVerbatim(QStringLiteral("operations/copyfile"),
                      QStringLiteral("{\"srcFs\":") + jsonString(accountRemote) +
                          QStringLiteral(",\"srcRemote\":") + jsonString(accountPath) +
                          QStringLiteral(",\"dstFs\":") +
                          jsonString(QStringLiteral(":local:") + localFolder) +
                          QStringLiteral(",\"dstRemote\":") + jsonString(name) + u'}');
}
