#include "rc/daemon_control.h"

#include "rc/json_access.h"

#include <QThread>

namespace {

// Paths and the exclude option go out enclosed in double quotes, so blanks or quotes in them
// cannot split the argument.
QString quoted(const QString& text) {
    const QString argument = quoteArgument(text);
    if (argument.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('\\')))
        return argument;
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

// The reply without the spaces and control characters at both ends.
QString trimmedReply(const QString& reply) {
    qsizetype first = 0, last = reply.size();
    while (first < last && reply.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && reply.at(last - 1).unicode() <= 0x20)
        --last;
    return reply.mid(first, last - first);
}

bool isJobNotFound(const ProtocolError& error) {
    return error.body.contains(QStringLiteral("job not found"));
}

} // namespace

QString daemonCommandLine(const QString& ruta, const QString& filesFolder, const QString& exclude) {
    return quoted(ruta + daemonExecutableName) + QStringLiteral(" rcd --config ") +
           quoted(filesFolder + QStringLiteral("Quorvane.conf")) + QStringLiteral(" --log-file ") +
           quoted(filesFolder + QStringLiteral("rclone.log")) + QLatin1Char(' ') +
           quoted(QStringLiteral("--exclude=") + exclude);
}

EnvironmentAdditions daemonEnvironment(const RcCredentials& credentials) {
    return {{QStringLiteral("RCLONE_RC_USER"), credentials.user},
            {QStringLiteral("RCLONE_RC_PASS"), credentials.password}};
}

std::optional<QString> askJobStatus(const TRcloneRC& rclone, const QString& jobId) {
    try {
        return rclone.rc(QStringLiteral("job/status"),
                         QStringLiteral("{\"jobid\":") + jobId + QLatin1Char('}'));
    } catch (const ProtocolError& error) {
        if (isJobNotFound(error))
            return std::nullopt;
        throw;
    }
}

bool isDaemonIdle(const TRcloneRC& rclone) {
    const auto list = parseReply(rclone.rc(QStringLiteral("job/list"), QStringLiteral("{}")));
    const JsonValue& jobids = memberValue(list, QStringLiteral("jobids"));
    if (!jobids.isArray())
        throw MissingMemberError(QStringLiteral("\"jobids\" no es una lista"));
    for (const JsonValue& id : jobids.items) {
        const auto status = askJobStatus(rclone, id.valueText());
        if (status && !jsonToBool(memberValue(parseReply(*status), QStringLiteral("finished"))))
            return false;
    }
    return true;
}

void waitForDaemon(const TRcloneRC& rclone, std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    for (;;) {
        try {
            const QString reply = rclone.rc(QStringLiteral("rc/noop"), QStringLiteral("{}"));
            if (trimmedReply(reply) == QStringLiteral("{}"))
                return;
        } catch (const AppError&) {
            // Not listening yet.
        }
        if (clock::now() >= deadline)
            throw AppError(QStringLiteral("El servicio de copias (rclone) no responde tras %1 "
                                          "segundos. Revise el archivo rclone.log, junto a "
                                          "Quorvane.conf (en la carpeta del programa o en "
                                          "~/.config/quorvane)")
                               .arg(limit.count() / 1000));
        QThread::msleep(50);
    }
}
