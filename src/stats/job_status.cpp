/*
 * Fills a job's status from the daemon's JSON reply, one member after another, straight into the
 * object's fields.
 */
#include "stats/job_status.h"

#include "rc/json_access.h"
#include "stats/number_format.h"

void TJobStatus::parseJSON(const QString& json) {
    const std::optional<JsonValue> reply = parseReply(json);
    finished = jsonToBool(memberValue(reply, QStringLiteral("finished")));
    success = jsonToBool(memberValue(reply, QStringLiteral("success")));
    endTime = memberValue(reply, QStringLiteral("endTime")).valueText();
    startTime = memberValue(reply, QStringLiteral("startTime")).valueText();
    // The fraction is dropped before formatting: 3725.9 seconds give "01:02:05".
    duration =
        formatSeconds(wholeSeconds(jsonToDouble(memberValue(reply, QStringLiteral("duration")))));
    error = memberValue(reply, QStringLiteral("error")).valueText();
    output = memberValue(reply, QStringLiteral("output")).valueText();
}
