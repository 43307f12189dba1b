/*
 * Builds the rclone daemon's command line, waits for it to answer, recognises the running daemons
 * of one settings file and stops them. Questions go through the client's rc call; parseReply turns
 * the reply into a tree and memberValue reads it, throwing when a member is missing. Whether a
 * process is ours is judged from its user and arguments, not from what it answers. A stop goes
 * from the idle check over every listed job to ending the process, then waits for the port to come
 * free.
 */
#include "rc/daemon_control.h"

#include "platform/socket_owner.h"
#include "rc/json_access.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <unistd.h>

namespace {

// Paths and the exclude option go out enclosed in double quotes, so blanks or quotes in them
// cannot split the argument.
QString quoted(const QString& text) {
    // The enclosing quotes are added when quoteArgument has not put them there. Text ending in a
    // backslash stays as quoteArgument gave it, because a closing quote right after the backslash
    // could be read as an escaped one.
    const QString argument = quoteArgument(text);
    if (argument.startsWith(QLatin1Char('"')) || text.endsWith(QLatin1Char('\\')))
        return argument;
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

// The reply without the spaces and control characters at both ends.
QString trimmedReply(const QString& reply) {
    // For " {}\n" first stops at 1 and last at 3, which leaves "{}". Text of blanks alone ends
    // with first equal to last and gives an empty string.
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

// Two absolute paths of one file: the same folder on disk (links and dots resolved) and the
// same name. A relative path says nothing without the process's own working folder.
bool sameFile(const QString& one, const QString& other) {
    const QFileInfo a(one), b(other);
    if (!a.isAbsolute() || !b.isAbsolute() || a.fileName() != b.fileName())
        return false;
    // canonicalFilePath is empty for a folder that does not exist, so two missing folders do not
    // count as the same one. The file itself need not exist: its name is compared as text.
    const QString folder = QFileInfo(a.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && folder == QFileInfo(b.absolutePath()).canonicalFilePath();
}

// The file given to `--config`, as `--config <file>` or `--config=<file>`.
std::optional<QString> configOption(const QStringList& arguments) {
    // Argument 0 is the executable. The first --config with a value wins, and one standing last
    // without a value is passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--config") && i + 1 < arguments.size())
            return arguments[i + 1];
        if (arguments[i].startsWith(QStringLiteral("--config=")))
            return arguments[i].mid(9);
    }
    return std::nullopt;
}

} // namespace

std::int64_t askDaemonPid(const TRcloneRC& rclone) {
    // The call stands outside the try so that a failure to reach the daemon goes on to the caller;
    // an AppError from reading the reply becomes 0.
    const auto reply = parseReply(rclone.rc(QStringLiteral("core/pid"), QStringLiteral("{}")));
    try {
        return jsonToInt64(memberValue(reply, QStringLiteral("pid")));
    } catch (const AppError&) {
        return 0;
    }
}

QString daemonLogIn(const QString& filesFolder) {
    return filesFolder + QStringLiteral("rclone.log");
}

QString daemonCommandLine(const QString& ruta, const QString& filesFolder, const QString& exclude,
                          int port) {
    // File names are appended directly, so both folders must end with "/". configOption and
    // daemonPortOf read --config and --rc-addr back from running processes: a change of spelling
    // here has to be matched there, or our own daemons are no longer recognised.
    QString line = quoted(ruta + daemonExecutableName) + QStringLiteral(" rcd --config ") +
                   quoted(filesFolder + QStringLiteral("Quorvane.conf")) +
                   QStringLiteral(" --log-file ") + quoted(daemonLogIn(filesFolder)) +
                   QLatin1Char(' ') + quoted(QStringLiteral("--exclude=") + exclude);
    if (port != defaultDaemonPort)
        line += QStringLiteral(" --rc-addr 127.0.0.1:%1").arg(port);
    return line;
}

EnvironmentAdditions daemonEnvironment(const RcCredentials& credentials) {
    return {{QStringLiteral("RCLONE_RC_USER"), credentials.user},
            {QStringLiteral("RCLONE_RC_PASS"), credentials.password}};
}

std::optional<QString> askJobStatus(const TRcloneRC& rclone, const QString& jobId) {
    try {
        // The id goes in unquoted, so it must be the text of a JSON number: "12" gives
        // {"jobid":12}.
        return rclone.rc(QStringLiteral("job/status"),
                         QStringLiteral("{\"jobid\":") + jobId + QLatin1Char('}'));
    } catch (const ProtocolError& error) {
        // Other protocol errors are passed on, since taking them for an expired job would make a
        // running one look ended.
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
    // The list is read once and each id costs a further call; the first job still running settles
    // the answer.
    for (const JsonValue& id : jobids.items)
        if (!jobHasEnded(rclone, id.valueText()))
            return false;
    return true;
}

bool jobHasEnded(const TRcloneRC& rclone, const QString& jobId) {
    const auto status = askJobStatus(rclone, jobId);
    // A job without a status counts as ended before any parsing. A status without "finished"
    // throws instead of being taken for either answer.
    return !status || jsonToBool(memberValue(parseReply(*status), QStringLiteral("finished")));
}

bool isFolderNotFound(const QString& daemonError) {
    return daemonError.contains(QStringLiteral("directory not found")) ||
           daemonError.contains(QStringLiteral("not a directory"));
}

DaemonPortTakenError::DaemonPortTakenError(int port)
    : DaemonUnavailableError(QStringLiteral("El puerto %1 lo ocupa otro programa, no el servicio "
                                            "de copias (rclone) de Quorvane")
                                 .arg(port)) {}

ProcessId waitForDaemon(const TRcloneRC& rclone, std::chrono::milliseconds limit,
                        const PortCheck& holder) {
    using namespace std::chrono;
    // A steady clock keeps the bound correct when the system time is changed during the wait.
    const auto deadline = steady_clock::now() + limit;
    // A copy, because each round ties the client to the process just found and the caller's client
    // is const.
    TRcloneRC proven = rclone;
    for (;;) {
        // The holder is looked up anew in every round: the listener may appear or change between
        // attempts. A stranger on the port ends the wait at once, before any request is sent.
        const PortHolder found = holder();
        if (found.kind == PortHolder::Someone)
            throw DaemonPortTakenError(rclone.port());
        // Each attempt keeps within what is left of the bound, so a listener that accepts and
        // never answers cannot stretch the wait.
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        // With 30 ms left the attempt still gets 100 ms, so the wait can run slightly past its
        // limit. The client's own daemon limit caps it: with 5000 ms left and a limit of 2000, it
        // gets 2000.
        const auto attempt =
            std::min(std::max(left, milliseconds(100)), rclone.timeLimits().daemon);
        try {
            // The process must be set before the request, which relies on it. When nobody listens
            // yet, the kind test fails first and no request goes out.
            proven.setDaemonProcess(found.daemon);
            if (found.kind == PortHolder::OurDaemon &&
                trimmedReply(proven.rcWithin(attempt, QStringLiteral("rc/noop"),
                                             QStringLiteral("{}"))) == QStringLiteral("{}"))
                return found.daemon;
        } catch (const ProtocolError& error) {
            // Repeating the call cannot cure refused credentials, so this ends the wait. The throw
            // is not caught by the AppError handler below, as handlers of one try do not cover
            // each other. Other protocol errors go on to the deadline check.
            if (error.status == 401)
                throw DaemonUnavailableError(
                    QStringLiteral("El servicio de copias (rclone) del puerto %1 no acepta las "
                                   "credenciales de este programa")
                        .arg(rclone.port()));
        } catch (const AppError&) {
            // Not listening yet.
        }
        // Checked after the attempt, so even a limit of zero tries once.
        if (steady_clock::now() >= deadline)
            throw DaemonUnavailableError(
                QStringLiteral("El servicio de copias (rclone) no responde tras %1 "
                               "segundos. Revise el archivo rclone.log, junto a "
                               "Quorvane.conf (en la carpeta del programa o en "
                               "~/.config/quorvane)")
                    .arg(duration_cast<seconds>(limit).count()));
        QThread::msleep(20);
    }
}

// The colon after the number keeps port 557 from matching a line about port 5572.
bool logSaysPortTaken(const QByteArray& logSinceStart, int port) {
    // "Failed to start remote control: start server failed: listen tcp 127.0.0.1:5572: bind:
    // address already in use"
    return logSinceStart.contains("listen tcp 127.0.0.1:" + QByteArray::number(port) + ": bind:");
}

bool isOurDaemonCommandLine(const QStringList& arguments, const QString& settingsPath) {
    if (arguments.isEmpty() || QFileInfo(arguments.first()).fileName() != daemonExecutableName)
        return false;
    // sameFile refuses relative paths, so settingsPath must be absolute or no daemon is
    // recognised.
    const std::optional<QString> config = configOption(arguments);
    return arguments.contains(QStringLiteral("rcd")) && config && sameFile(*config, settingsPath);
}

bool isOurDaemonProcess(ProcessId pid, const QString& settingsPath) {
    // The owner is compared first, so the arguments of other users' processes are not read.
    return processOwner(pid) == ::geteuid() &&
           isOurDaemonCommandLine(processArguments(pid), settingsPath);
}

std::vector<ProcessId> ourDaemonProcesses(const QString& settingsPath) {
    std::vector<ProcessId> ours;
    for (const ProcessId pid : processesNamed(daemonExecutableName))
        if (isOurDaemonProcess(pid, settingsPath))
            ours.push_back(pid);
    return ours;
}

int daemonPortOf(const QStringList& arguments) {
    QString address;
    // Unlike configOption, a later --rc-addr replaces an earlier one.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--rc-addr") && i + 1 < arguments.size())
            address = arguments[i + 1];
        else if (arguments[i].startsWith(QStringLiteral("--rc-addr=")))
            address = arguments[i].mid(10);
    }
    if (address.isEmpty())
        return defaultDaemonPort;
    bool number = false;
    const int port = address.section(QLatin1Char(':'), -1).toInt(&number);
    return number ? port : 0;
}

std::vector<ProcessId> ourDaemonProcessesOnPort(const QString& settingsPath, int port) {
    std::vector<ProcessId> daemons = ourDaemonProcesses(settingsPath);
    std::erase_if(daemons,
                  [port](ProcessId pid) { return daemonPortOf(processArguments(pid)) != port; });
    return daemons;
}

bool stopOurDaemonWhenIdle(const TRcloneRC& rclone, ProcessId daemon) {
    // The order matters: if the idle check throws or finds a running job, stopOurDaemon is not
    // reached.
    return isDaemonIdle(rclone) && stopOurDaemon(rclone, daemon);
}

bool stopOurDaemon(const TRcloneRC& rclone, ProcessId daemon) {
    // The result tells only whether the process was ended. It is true even if the port is still
    // held when the wait below runs out.
    if (!terminateProcess(daemon))
        return false;
    // Until its listener is closed the port still completes connections that then break.
    waitUntilPortFree(rclone.port(), rclone.timeLimits().daemon);
    return true;
}

bool waitUntilPortFree(int port, std::chrono::milliseconds limit) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + limit;
    // The port is looked at before the clock, so a limit of zero still gets one look and a port
    // found free counts even after the deadline.
    while (!loopbackListeners(port).empty()) {
        if (clock::now() >= deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}
