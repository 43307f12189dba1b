#include "stats/stats.h"

#include "common/errors.h"
#include "rc/json_access.h"
#include "stats/number_format.h"

#include <exception>

namespace {

// rclone 1.49 and later (Debian's 1.60 among them) write the last error as plain text;
// older daemons sent an object whose "URL" named the failing address. Any other kind
// throws, which ends the reading.
QString lastErrorText(const JsonValue& lastError) {
    if (lastError.kind == JsonValue::Kind::String)
        return lastError.text;
    return memberValue(&lastError, QStringLiteral("URL")).valueText();
}

QString transferLine(const JsonValue& entry) {
    if (!entry.isObject())
        return entry.jsonText();
    const QString name = memberValue(&entry, QStringLiteral("name")).valueText();
    const QString done = formatBytes(jsonToInt64(memberValue(&entry, QStringLiteral("bytes"))));
    const QString size = formatBytes(jsonToInt64(memberValue(&entry, QStringLiteral("size"))));
    return name + QStringLiteral(" transferido ") + done + QStringLiteral(" de ") + size +
           QLatin1Char(' ');
}

} // namespace

void TStats::parseJSON(const QString& json) {
    // The status page shows whatever could be read; a bad reply must never stop the monitor.
    try {
        readMembers(json);
    } catch (const std::exception&) {
    }
}

void TStats::readMembers(const QString& json) {
    const std::optional<JsonValue> reply = parseReply(json);
    transferring.clear();
    bytes = jsonToInt64(memberValue(reply, QStringLiteral("bytes")));
    errors = jsonToInt32(memberValue(reply, QStringLiteral("errors")));
    checks = jsonToInt32(memberValue(reply, QStringLiteral("checks")));
    transfers = jsonToInt32(memberValue(reply, QStringLiteral("transfers")));
    deletes = jsonToInt32(memberValue(reply, QStringLiteral("deletes")));
    speed = jsonToDouble(memberValue(reply, QStringLiteral("speed")));
    retryError = jsonToBool(memberValue(reply, QStringLiteral("retryError")));
    fatalError = jsonToBool(memberValue(reply, QStringLiteral("fatalError")));
    elapsedTime = jsonToDouble(memberValue(reply, QStringLiteral("elapsedTime")));
    if (const JsonPair* pair = findJSONPair(reply, QStringLiteral("lastError")))
        lastError = lastErrorText(pair->value);
    if (const JsonPair* pair = findJSONPair(reply, QStringLiteral("transferring"))) {
        if (!pair->value.isArray())
            throw AppError(
                QStringLiteral("El dato \"transferring\" de la respuesta no es una lista"));
        for (const JsonValue& entry : pair->value.items)
            transferring << transferLine(entry);
    }
    readTotals(*reply);
}

// Read after everything else and only when present, so a daemon that does not send them
// still fills the rest; a member of the wrong kind ends the reading like any other.
void TStats::readTotals(const JsonValue& reply) {
    if (const JsonPair* pair = findJSONPair(&reply, QStringLiteral("totalBytes")))
        totalBytes = jsonToInt64(pair->value);
    if (const JsonPair* pair = findJSONPair(&reply, QStringLiteral("totalChecks")))
        totalChecks = jsonToInt32(pair->value);
    if (const JsonPair* pair = findJSONPair(&reply, QStringLiteral("eta")))
        eta = pair->value.kind == JsonValue::Kind::Null ? std::nullopt
                                                        : std::optional(jsonToDouble(pair->value));
}

QString TStats::getStrBytes() const {
    return formatBytes(bytes);
}

QString TStats::getStrSpeed() const {
    return formatSpeed(speed);
}

QString TStats::getStrElapsedTime() const {
    return formatSeconds(wholeSeconds(elapsedTime));
}
