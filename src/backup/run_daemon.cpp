/*
 * Compares process ids and picks error texts, so a run can judge the daemon it talks to.
 */
#include "backup/run_daemon.h"

#include "rc/json_access.h"

RunDaemon checkRunDaemon(const TRcloneRC& rclone, std::int64_t runPid) {
    std::int64_t pid = 0;
    try {
        pid = askDaemonPid(rclone);
    } catch (const SocketError&) {
        return RunDaemon::Gone;
    } catch (const ConnectionClosedError&) {
        return RunDaemon::Gone;
    }
    // An unknown id on either side counts as Same: run 0 with answer 812 gives Same, run 640 with
    // answer 812 gives Replaced.
    return runPid != 0 && pid != 0 && pid != runPid ? RunDaemon::Replaced : RunDaemon::Same;
}

QString daemonErrorText(const AppError& error) {
    if (const auto* refused = dynamic_cast<const ProtocolError*>(&error)) {
        const auto body = parseReply(refused->body);
        if (body && body->isObject()) {
            const JsonPair* text = findJSONPair(body, QStringLiteral("error"));
            if (text && !text->value.valueText().isEmpty())
                return text->value.valueText();
        }
    }
    return error.message();
}
