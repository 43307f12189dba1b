/*
 * Runs one command to its end or its time limit and gathers the outcome in a CommandResult. Each
 * early return hands back the defaults, so a blank line, a program not found and a failed start
 * all read as not started.
 */
#include "platform/command_result.h"

#include "platform/process.h"

#include <QProcess>

CommandResult runCommandForResult(const QString& commandLine, int limitMs) {
    CommandResult result;
    QStringList arguments = splitCommandLine(commandLine);
    if (arguments.isEmpty())
        return result;
    const QString program =
        resolveProgram(arguments.takeFirst(), programFolder(), qEnvironmentVariable("PATH"));
    if (program.isEmpty())
        return result;
    QProcess process;
    process.start(program, arguments);
    result.started = process.waitForStarted();
    if (!result.started)
        return result;
    // A command that reads its input sees the end at once instead of waiting for text.
    process.closeWriteChannel();
    // False for a crash as well as for a timeout, and the exit code then stays -1.
    result.finished =
        process.waitForFinished(limitMs) && process.exitStatus() == QProcess::NormalExit;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = result.finished ? process.exitCode() : -1;
    result.output =
        QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}
