/*
 * Interprets what the daemon answers to a connection test: whether a listing holds a given folder,
 * and which text explains a failure. The listing is parsed and compared entry by entry, so a name
 * elsewhere in the reply cannot match.
 */
#include "settings/connection_test.h"

#include "backup/run_daemon.h"
#include "rc/json_access.h"
#include "rc/rclone_rc.h"

bool listingHoldsFolder(const QString& listingReply, const QString& name) {
    const std::optional<JsonValue> reply = parseReply(listingReply);
    const JsonValue& entries = memberValue(reply, QStringLiteral("list"));
    if (!entries.isArray())
        throw MissingMemberError(QStringLiteral("\"list\" no es una lista"));
    // Tested after the reply, so one that is not a listing throws even when the name is empty.
    if (name.isEmpty())
        return false;
    for (const JsonValue& entry : entries.items) {
        if (!entry.isObject())
            continue;
        const JsonPair* entryName = findJSONPair(&entry, QStringLiteral("Name"));
        const JsonPair* isDir = findJSONPair(&entry, QStringLiteral("IsDir"));
        // IsDir must be the JSON value true; an entry lacking either member is passed over without
        // an error.
        if (entryName && isDir && isDir->value.kind == JsonValue::Kind::True &&
            entryName->value.valueText() == name)
            return true;
    }
    return false;
}

QString connectionFailureText(const AppError& error) {
    const QString cause = daemonErrorText(error);
    // The daemon names the account's refusal "Unauthorized: 401 Unauthorized" in the body of
    // its own error reply; a 401 of the daemon itself is about our remote-control credentials.
    const auto* refused = dynamic_cast<const ProtocolError*>(&error);
    if (refused && refused->status != 401 && cause.contains(QStringLiteral("401 Unauthorized")))
        return QStringLiteral("usuario o contraseña incorrectos (el servidor de la cuenta "
                              "responde 401)");
    return cause;
}
