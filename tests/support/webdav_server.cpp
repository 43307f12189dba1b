/*
 * Runs a real WebDAV server, rclone or lighttpd, as a child process on a loopback port and reports
 * when it is ready. start() launches the program and then polls the root address with the
 * account's credentials until it answers 200. The served files and the server's own files
 * (settings, users, output) live in two separate temporary folders. Failures carry the captured
 * server output, so a broken start can be understood from the test log.
 */
#include "support/webdav_server.h"

#include "devtools/stop_process.h"

#include "devtools/loopback_port.h"
#include "support/program_folder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <curl/curl.h>

namespace {

// Long enough for a loaded machine running several builds; a ready server answers in well
// under a second.
constexpr int readyMilliseconds = 30000;
constexpr int stopMilliseconds = 10000;
// The copy runs under this name, so a search for processes named "rclone", as in pidsNamed(), does
// not find the test server.
const QString serverName = QStringLiteral("webdav-server");

// One copy of rclone for the whole test program (it is large); empty when it cannot be made.
QString serverExecutable() {
    static QTemporaryDir dir;
    // Runs once, at the first call, and its result is kept: a failed copy stays failed for the
    // whole test program. The folder is declared first because the copy is made inside it, and it
    // is removed when the program exits.
    static const QString copy = [] {
        const QString path = dir.filePath(serverName);
        if (!dir.isValid() || !QFile::copy(installedRclone(), path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QString();
        return path;
    }();
    return copy;
}

// Without a callback curl would print the body to standard output. Returning anything but the full
// byte count would make curl abort the transfer as a write error.
size_t discardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The HTTP status of a GET of `url` with these credentials, or 0 when nothing answers.
long getStatus(const QString& url, const QString& user, const QString& password) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return 0;
    const QByteArray address = url.toUtf8(), name = user.toUtf8(), secret = password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, name.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    // Ignores any proxy set in the environment, which could not reach this machine's loopback
    // port.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Bounds one attempt, so a server that accepts the connection but stays silent cannot hold up
    // the polling in start() for good.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    long status = 0;
    // An error status such as 401 still counts as a completed transfer here, so it is returned as
    // it is; only a failed connection or a timeout leaves 0.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

} // namespace

// The port is chosen here rather than in start(), so url() can be used before the server runs.
WebDavServer::WebDavServer(QString user, QString password, Kind kind)
    : user(std::move(user)), password(std::move(password)), kind(kind),
      serverPort(freeLoopbackPort()) {}

WebDavServer::~WebDavServer() {
    stop();
}

QStringList WebDavServer::rcloneArguments(bool readOnly) const {
    // A configuration of its own: the tester's rclone.conf must not change how it serves.
    QStringList arguments{QStringLiteral("serve"),
                          QStringLiteral("webdav"),
                          rootDir.path(),
                          QStringLiteral("--addr"),
                          QStringLiteral("127.0.0.1:%1").arg(serverPort),
                          QStringLiteral("--user"),
                          user,
                          QStringLiteral("--pass"),
                          password,
                          QStringLiteral("--config"),
                          outputDir.filePath(QStringLiteral("rclone.conf"))};
    if (readOnly)
        arguments << QStringLiteral("--read-only");
    return arguments;
}

// lighttpd reads its settings from a file: WebDAV on the folder, basic authentication from a
// plain user file, and a listing of the top so that a GET of it answers.
QStringList WebDavServer::lighttpdArguments(bool readOnly) const {
    // Both files are written anew at each call, with the current port and the read-only choice.
    const QString users = outputDir.filePath(QStringLiteral("usuarios"));
    QFile userFile(users);
    if (userFile.open(QIODevice::WriteOnly))
        userFile.write((user + u':' + password + u'\n').toUtf8());
    const QString settings = outputDir.filePath(QStringLiteral("lighttpd.conf"));
    QFile file(settings);
    // Uploads in progress are kept in the output folder, so partial files do not show up among the
    // served ones.
    if (file.open(QIODevice::WriteOnly))
        file.write(
            QStringLiteral("server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\", "
                           "\"mod_dirlisting\")\n"
                           "server.document-root = \"%1\"\n"
                           "server.bind = \"127.0.0.1\"\n"
                           "server.port = %2\n"
                           "server.upload-dirs = (\"%3\")\n"
                           "dir-listing.activate = \"enable\"\n"
                           "webdav.activate = \"enable\"\n"
                           "webdav.is-readonly = \"%4\"\n"
                           "auth.backend = \"plain\"\n"
                           "auth.backend.plain.userfile = \"%5\"\n"
                           "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => "
                           "\"cuenta\", \"require\" => \"valid-user\"))\n")
                .arg(rootDir.path())
                .arg(serverPort)
                .arg(outputDir.path(),
                     readOnly ? QStringLiteral("enable") : QStringLiteral("disable"), users)
                .toUtf8());
    // -D keeps lighttpd in the foreground. Otherwise it would detach, and start() would take the
    // end of the launched process for a failed server.
    return {QStringLiteral("-D"), QStringLiteral("-f"), settings};
}

::testing::AssertionResult WebDavServer::start(bool readOnly) {
    if (process)
        return failure(QStringLiteral("the server was started already"));
    if (!rootDir.isValid() || !outputDir.isValid())
        return failure(QStringLiteral("no temporary folder for its files"));
    const QString program =
        kind == Kind::Lighttpd ? QStringLiteral("/usr/sbin/lighttpd") : serverExecutable();
    if (program.isEmpty())
        return failure(QStringLiteral("could not copy the installed rclone ('") +
                       installedRclone() + QStringLiteral("')"));

    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file rather than a pipe, so nobody has to drain it while the server runs,
    // and output() can read it at any time.
    process->setStandardOutputFile(outputDir.filePath(QStringLiteral("output.txt")));
    process->start(program, kind == Kind::Lighttpd ? lighttpdArguments(readOnly)
                                                   : rcloneArguments(readOnly));
    if (!process->waitForStarted())
        return failure(QStringLiteral("could not start it: ") + process->errorString());

    long status = 0;
    const QDeadlineTimer deadline(readyMilliseconds);
    while (!deadline.hasExpired()) {
        // Checked before each request, so a server that dies early, for example because its port
        // is taken, is reported at once with its output instead of after the full wait.
        if (process->state() != QProcess::Running)
            return failure(QStringLiteral("the server ended before it answered"));
        status = getStatus(url(), user, password);
        if (status == 200)
            return ::testing::AssertionSuccess();
        // An answer other than 200 will not improve by waiting, for example a 401 for refused
        // credentials; only 0, no answer yet, is tried again.
        if (status != 0)
            return failure(QStringLiteral("GET / answered %1").arg(status));
        QThread::msleep(20);
    }
    // The deadline is checked between attempts, so a last request begun just before 30000 ms can
    // add up to its own 5 seconds.
    return failure(QStringLiteral("GET / did not answer within %1 ms").arg(readyMilliseconds));
}

void WebDavServer::stop() {
    stopProcess(process, stopMilliseconds);
}

QString WebDavServer::root() const {
    return rootDir.path() + QLatin1Char('/');
}

QString WebDavServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort);
}

QString WebDavServer::output() const {
    QFile file(outputDir.filePath(QStringLiteral("output.txt")));
    // Before the first launch there is no such file, so early failures show an empty server
    // output.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

::testing::AssertionResult WebDavServer::failure(const QString& what) const {
    // Reads the output at the moment of failure, so whatever the server has written up to then is
    // part of the message.
    return ::testing::AssertionFailure()
           << (kind == Kind::Lighttpd ? "lighttpd" : "rclone serve webdav") << " on "
           << url().toStdString() << ": " << what.toStdString() << "\n--- server output ---\n"
           << output().toStdString() << "--- end of server output ---";
}
