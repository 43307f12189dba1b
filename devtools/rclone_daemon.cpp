/*
 * Runs a private rclone rcd child process and hands out clients for it. The constructor settles
 * the port, start() launches the process and polls it through client() until it answers, and
 * stop(), which the destructor also calls, ends it. The port and credentials in options feed both
 * the daemon's launch and its clients, so the two sides agree. Failures of start() go through
 * fail(), which adds what the daemon wrote to its file in outputDir.
 */
#include "devtools/rclone_daemon.h"

#include "devtools/loopback_port.h"
#include "devtools/stop_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <stdexcept>

namespace {

// Long enough for a loaded machine running several builds; a ready daemon answers in well
// under a second.
constexpr int readyMilliseconds = 30000;
constexpr int stopMilliseconds = 10000;

QString outputFileIn(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("output.txt"));
}

} // namespace

RcloneDaemon::RcloneDaemon(RcloneDaemonOptions options) : options(std::move(options)) {
    // The parameter hides the member of the same name and has been moved from, so the body must go
    // through this->.
    if (this->options.port == 0)
        this->options.port = freeLoopbackPort();
}

RcloneDaemon::~RcloneDaemon() {
    stop();
}

void RcloneDaemon::start() {
    // Once created, process stays set even when start() throws, so another try needs stop() first.
    if (process)
        fail(QStringLiteral("the daemon was started already"));
    if (!outputDir.isValid())
        fail(QStringLiteral("no temporary folder for its output"));

    process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RCLONE_RC_USER"), options.credentials.user);
    environment.insert(QStringLiteral("RCLONE_RC_PASS"), options.credentials.password);
    process->setProcessEnvironment(environment);
    // A file rather than a pipe: nobody reads a pipe while the test runs, and a full one
    // would stall the daemon.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(outputFileIn(outputDir));
    QStringList arguments{QStringLiteral("rcd"), QStringLiteral("--rc-addr"),
                          QStringLiteral("127.0.0.1:%1").arg(options.port),
                          QStringLiteral("--config"), options.configPath};
    arguments += options.extraArgs;
    process->start(options.program, arguments);
    if (!process->waitForStarted())
        fail(QStringLiteral("could not start %1: %2").arg(options.program, process->errorString()));

    const TRcloneRC rc = client();
    QString lastError;
    const QDeadlineTimer deadline(readyMilliseconds);
    while (!deadline.hasExpired()) {
        // waitForFinished(0) lets QProcess notice an exit without an event loop; state() alone
        // could stay at Running.
        if (process->waitForFinished(0) || process->state() != QProcess::Running)
            fail(QStringLiteral("the daemon ended before it answered"));
        try {
            const QString reply = rc.rc(QStringLiteral("rc/noop"), QStringLiteral("{}"));
            if (reply.trimmed() == QStringLiteral("{}"))
                return;
            // The std::runtime_error thrown here passes both handlers below, so a wrong answer
            // ends the wait at once instead of being retried.
            fail(QStringLiteral("rc/noop answered ") + reply);
        } catch (const ProtocolError& error) {
            fail(QStringLiteral("rc/noop failed: ") + error.message());
        } catch (const AppError& error) {
            lastError = error.message(); // not listening yet
        }
        QThread::msleep(20);
    }
    fail(QStringLiteral("rc/noop did not answer within %1 ms; last error: %2")
             .arg(readyMilliseconds)
             .arg(lastError));
}

void RcloneDaemon::stop() {
    stopProcess(process, stopMilliseconds);
}

qint64 RcloneDaemon::pid() const {
    return process ? process->processId() : 0;
}

TRcloneRC RcloneDaemon::client() const {
    TRcloneRC rc(options.port);
    rc.setCredentials(options.credentials);
    return rc;
}

QString RcloneDaemon::output() const {
    QFile file(outputFileIn(outputDir));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void RcloneDaemon::fail(const QString& what) const {
    // Both texts go in with one arg() call, which replaces them in a single pass: a "%3" inside
    // what is not taken for a placeholder.
    throw std::runtime_error(
        QStringLiteral("rclone rcd on 127.0.0.1:%1: %2\n--- daemon output ---\n%3"
                       "--- end of daemon output ---")
            .arg(options.port)
            .arg(what, output())
            .toStdString());
}
