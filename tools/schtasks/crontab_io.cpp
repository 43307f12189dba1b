/*
 * Reads and replaces a crontab by running an external command and talking to it through its
 * standard streams. Both directions share one runner that waits for the command to end, after
 * which the exit state decides between the result and an error built from the command's own
 * message.
 */
#include "schtasks/crontab_io.h"

#include "common/errors.h"

#include <QProcess>

namespace {

QString crontabProgram() {
    return qEnvironmentVariable("QUORVANE_CRONTAB", QStringLiteral("crontab"));
}

// Runs the crontab command to its end; throws when it cannot be started.
void runCrontab(QProcess& process, const QStringList& arguments, const QByteArray& input) {
    process.start(crontabProgram(), arguments);
    if (!process.waitForStarted())
        throw AppError(
            QStringLiteral("Cannot run %1: %2").arg(crontabProgram(), process.errorString()));
    // The command reads the new table from standard input until it ends, so the channel must be
    // closed before waiting. The wait has no time limit, as the default one could give up on a
    // slow command.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
}

QString messageOf(QProcess& process) {
    return QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
}

bool failed(const QProcess& process) {
    // The exit code means something only after a normal exit, so a crash is tested first.
    return process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
}

} // namespace

QStringList crontabUserArguments(const QString& runAs, const QString& currentUser, bool isRoot) {
    if (runAs.compare(QLatin1String("SYSTEM"), Qt::CaseInsensitive) == 0)
        return isRoot ? QStringList{QStringLiteral("-u"), QStringLiteral("root")} : QStringList{};
    // Our own name gives no arguments, the same as leaving it out.
    if (runAs.isEmpty() || runAs == currentUser)
        return {};
    return {QStringLiteral("-u"), runAs};
}

QByteArray readCrontab(const QStringList& userArguments) {
    QProcess process;
    runCrontab(process, userArguments + QStringList{QStringLiteral("-l")}, {});
    const QByteArray text = process.readAllStandardOutput();
    if (!failed(process))
        return text;
    const QString message = messageOf(process);
    // A user without a crontab makes the command fail, yet a first task must still be possible.
    if (message.startsWith(QLatin1String("no crontab for")))
        return {};
    throw AppError(QStringLiteral("Cannot read the crontab: ") + message);
}

void installCrontab(const QStringList& userArguments, const QByteArray& text) {
    QProcess process;
    runCrontab(process, userArguments + QStringList{QStringLiteral("-")}, text);
    if (failed(process))
        throw AppError(QStringLiteral("The crontab was not changed: ") + messageOf(process));
}
