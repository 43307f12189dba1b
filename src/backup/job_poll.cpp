/*
 * Turns the daemon's job list into one snapshot of the caller's own jobs and narrows the caller's
 * id set to those still known, so each poll starts from what the one before left. The snapshot
 * carries the result texts that fillFinishedJobs then puts into the report.
 */
#include "backup/job_poll.h"

#include "backup/run_report.h"
#include "rc/daemon_control.h"
#include "rc/json_access.h"
#include "stats/job_status.h"

JobPoll pollOwnJobs(const TRcloneRC& rclone, std::set<std::int64_t>& ownJobIds) {
    const auto list = parseReply(rclone.rc(QStringLiteral("job/list"), QStringLiteral("{}")));
    const JsonValue& jobids = memberValue(list, QStringLiteral("jobids"));
    if (!jobids.isArray())
        throw MissingMemberError(QStringLiteral("\"jobids\" no es una lista de trabajos"));

    JobPoll poll;
    std::set<std::int64_t> stillListed;
    for (const JsonValue& element : jobids.items) {
        const QString idText = element.valueText();
        const std::int64_t id = jsonToInt64(element);
        if (!ownJobIds.count(id))
            continue;
        const auto reply = askJobStatus(rclone, idText);
        if (!reply)
            continue;
        stillListed.insert(id);
        TJobStatus status;
        status.parseJSON(*reply);
        if (status.finished)
            ++poll.finished;
        ++poll.listed;
        const bool failed = status.finished && !status.success;
        poll.states.push_back({id, status.finished, failed, failed ? status.error : QString(),
                               status.finished ? jobResultText(status) : QString()});
    }
    // Replaced only after the loop: an exception from a request or a parse above leaves the
    // caller's ids untouched, so a later poll can still ask for all of them.
    ownJobIds = std::move(stillListed);
    return poll;
}

void fillFinishedJobs(QStringList& report, const JobPoll& poll) {
    for (const JobState& job : poll.states)
        if (job.finished)
            report = replaceJobPlaceholder(report, QString::number(job.id), job.result);
}
