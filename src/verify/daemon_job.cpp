#include "verify/daemon_job.h"

#include "backup/run_daemon.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"

#include <QThread>

namespace {

constexpr int quickAsks = 5; // after 10, 20, 40, 80 and 160 ms
constexpr unsigned quickPauseMs = 10;

// The body with "_async":true added as its last member.
QString asynchronous(const QString& body) {
    const qsizetype end = body.lastIndexOf(QLatin1Char('}'));
    const bool empty = body.left(end).trimmed() == QStringLiteral("{");
    return body.left(end) + (empty ? QString() : QStringLiteral(",")) +
           QStringLiteral("\"_async\":true}");
}

// The job's end, or nothing while it runs.
std::optional<JobEnd> jobEnd(const TRcloneRC& rclone, const QString& jobId) {
    const std::optional<QString> reply = askJobStatus(rclone, jobId);
    if (!reply)
        return JobEnd{false,
                      QStringLiteral("el servicio de copias ya no conoce el trabajo %1").arg(jobId),
                      std::nullopt};
    // Parsed once: the reply of a listing holds the whole listing.
    std::optional<JsonValue> status = parseReply(*reply);
    if (!jsonToBool(memberValue(status, QStringLiteral("finished"))))
        return std::nullopt;
    const QString error = memberValue(status, QStringLiteral("error")).valueText();
    const bool success = jsonToBool(memberValue(status, QStringLiteral("success")));
    return JobEnd{success && error.isEmpty(), error, std::move(status)};
}

} // namespace

JobEnd runDaemonJob(const TRcloneRC& rclone, const QString& method, const QString& body,
                    const Pause& pause) {
    return runDaemonJobs(rclone, method, {body}, pause).front();
}

std::vector<JobEnd> runDaemonJobs(const TRcloneRC& rclone, const QString& method,
                                  const QStringList& bodies, const Pause& pause) {
    std::vector<JobEnd> ends(static_cast<std::size_t>(bodies.size()));
    std::vector<QString> jobIds(ends.size()); // empty once the job's end is known
    for (std::size_t i = 0; i < ends.size(); ++i) {
        try {
            const auto reply =
                parseReply(rclone.rcVerbatim(method, asynchronous(bodies[qsizetype(i)])));
            jobIds[i] = memberValue(reply, QStringLiteral("jobid")).valueText();
        } catch (const ProtocolError& error) {
            ends[i] = {false, daemonErrorText(error), std::nullopt};
        } catch (const MissingMemberError& error) {
            ends[i] = {false, error.message(), std::nullopt};
        }
    }
    for (int asked = 0;; ++asked) {
        bool waiting = false;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (jobIds[i].isEmpty())
                continue;
            if (std::optional<JobEnd> end = jobEnd(rclone, jobIds[i])) {
                ends[i] = std::move(*end);
                jobIds[i].clear();
            } else {
                waiting = true;
            }
        }
        if (!waiting)
            return ends;
        // Most jobs (a folder's listing, a few files) end within a few hundredths of a second:
        // they are asked again that soon, and only longer ones wait for the given pause.
        if (asked < quickAsks)
            QThread::msleep(quickPauseMs << asked);
        else
            pause();
    }
}
