#include "verify/daemon_job.h"

#include "backup/run_daemon.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"

#include <QThread>

namespace {

constexpr int quickAsks = 4; // after 10, 20, 40 and 80 ms
constexpr unsigned quickPauseMs = 10;

// The body with "_async":true added as its last member.
QString asynchronous(const QString& body) {
    const qsizetype end = body.lastIndexOf(QLatin1Char('}'));
    const bool empty = body.left(end).trimmed() == QStringLiteral("{");
    return body.left(end) + (empty ? QString() : QStringLiteral(",")) +
           QStringLiteral("\"_async\":true}");
}

} // namespace

JobEnd runDaemonJob(const TRcloneRC& rclone, const QString& method, const QString& body,
                    const Pause& pause) {
    QString jobId;
    try {
        const auto reply = parseReply(rclone.rcVerbatim(method, asynchronous(body)));
        jobId = memberValue(reply, QStringLiteral("jobid")).valueText();
    } catch (const ProtocolError& error) {
        return {false, daemonErrorText(error), std::nullopt};
    } catch (const MissingMemberError& error) {
        return {false, error.message(), std::nullopt};
    }
    for (int asked = 0;; ++asked) {
        const std::optional<QString> reply = askJobStatus(rclone, jobId);
        if (!reply)
            return {false,
                    QStringLiteral("el servicio de copias ya no conoce el trabajo %1").arg(jobId),
                    std::nullopt};
        // Parsed once: the reply of a listing holds the whole listing.
        std::optional<JsonValue> status = parseReply(*reply);
        if (jsonToBool(memberValue(status, QStringLiteral("finished")))) {
            const QString error = memberValue(status, QStringLiteral("error")).valueText();
            const bool success = jsonToBool(memberValue(status, QStringLiteral("success")));
            return {success && error.isEmpty(), error, std::move(status)};
        }
        // Most jobs (a folder's listing, one file) end within a few hundredths of a second:
        // they are asked again that soon, and only a longer one waits for the given pause.
        if (asked < quickAsks)
            QThread::msleep(quickPauseMs << asked);
        else
            pause();
    }
}
