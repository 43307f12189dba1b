/*
 * Prepares what a backup run reads, starts the built program as a child process, and gives the
 * tests values they can compare afterwards. A test writes the settings and the folder list into
 * the program folder, fills a source tree, runs the program, and then sets the digest of the
 * source against the digest of the folder that the account serves. The child's output goes to a
 * file in a directory of its own, which each start truncates and which can be read while the child
 * still runs. The notification body is taken apart in two steps: first into form fields, then the
 * report text into lines.
 */
#include "backup_program.h"

#include "platform/system_info.h"
#include "platform/text_codec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <ctime>

#include <utime.h>

namespace {

// rclone's own obscuring of a password, the form its configuration keeps.
QString obscured(const QString& password) {
    QProcess obscure;
    // rclone's output ends in a line break; trimming it keeps the password on its own line of the
    // settings.
    obscure.start(installedRclone(), {QStringLiteral("obscure"), password});
    obscure.waitForFinished();
    return QString::fromLatin1(obscure.readAllStandardOutput().trimmed());
}

} // namespace

QByteArray accountSettings(const WebDavServer& account, const QString& notificationUrl) {
    // The four values go in with a single arg call, so a percent sign inside one of them is not
    // taken for a later placeholder. The text ends with a line break, which lets a caller append
    // further keys to the same section.
    return QStringLiteral("[Quorvane]\ntype=webdav\nurl=%1\nvendor=other\nuser=%2\npass=%3\n"
                          "urlnotificaciones=%4\nexclude=*.{iso,exe}\n")
        .arg(account.url(), accountUser, obscured(accountPassword), notificationUrl)
        .toUtf8();
}

QByteArray folderListFile(const QStringList& folders) {
    QByteArray content;
    for (const QString& folder : folders)
        content += encodeSystemText(folder) + "\r\n";
    return content;
}

QString backedUpFolder(const WebDavServer& account, const QString& localFolder) {
    // The destination is the computer's folder followed by the local path; rclone merges the
    // slash after the computer name with the one that starts the path.
    return account.root() + computerName() + QDir::cleanPath(localFolder);
}

bool writeTreeFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

bool ageFile(const QString& path) {
    // An hour is well beyond the one-minute margin a run allows, so the file counts as old. Access
    // and change times are both set.
    const time_t hourAgo = ::time(nullptr) - 3600;
    const utimbuf times{hourAgo, hourAgo};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The generator fills whole 32-bit words and the loop below adds the bytes left over. For a
    // size of 10, two words cover bytes 0 to 7 and the loop writes bytes 8 and 9; a size of 100 is
    // exactly 25 words and the loop does nothing.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          size / static_cast<qsizetype>(sizeof(quint32)));
    for (qsizetype tail = size - size % 4; tail < size; ++tail)
        bytes[tail] = static_cast<char>(QRandomGenerator::global()->generate());
    return bytes;
}

std::map<std::string, std::string> treeDigest(const QString& root) {
    std::map<std::string, std::string> files;
    const QDir base(root);
    // Folders leave no entry in the result, so an empty folder has to be checked separately. Links
    // to folders are not entered, as the iterator is not told to follow them.
    QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        QFile file(path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Whether the file opened is asked again here because an empty file and an unreadable one
        // both give empty content; the first is listed with 0 bytes and its hash, the second as
        // unreadable.
        files[base.relativeFilePath(path).toStdString()] =
            file.isOpen()
                ? QStringLiteral("%1 bytes, sha256 %2")
                      .arg(content.size())
                      .arg(QString::fromLatin1(
                          QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()))
                      .toStdString()
                : std::string("unreadable");
    }
    return files;
}

std::vector<std::pair<QString, QString>> decodeForm(const QByteArray& body) {
    std::vector<std::pair<QString, QString>> fields;
    // The body is split before anything is decoded, so an encoded ampersand inside a value does
    // not start a new field. Just the first equals sign separates: "a=b=c" gives the name "a" and
    // the value "b=c". A field without one gets an empty value.
    for (const QByteArray& field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        const QByteArray name = equals < 0 ? field : field.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : field.mid(equals + 1);
        fields.emplace_back(QString::fromLatin1(name),
                            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

QStringList reportLines(const QString& message) {
    QStringList lines = message.split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into "a", "b" and an empty piece, which is dropped. A single piece goes
    // at most, so a blank line before the final line end is kept, and an empty message gives no
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

BackupProgram::BackupProgram() {
    // The result is kept for installed(), because a constructor cannot end a test with an
    // assertion; callers ask before they start anything.
    copied = QFile::copy(QStringLiteral(QUORVANE_BUILD_DIR "/quorvane"),
                         folder.file(QStringLiteral("quorvane")));
}

BackupProgram::~BackupProgram() {
    // This body runs before the members are destroyed, so the child is gone by the time its
    // program folder and output directory are removed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void BackupProgram::start(const QStringList& arguments, const QProcessEnvironment& environment) {
    // Environment, channels and output file take effect at the start, so they are set before it.
    // Merging the channels sends standard error to the same file.
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(outputDir.filePath(QStringLiteral("messages.txt")));
    process.start(folder.file(QStringLiteral("quorvane")), arguments);
    process.waitForStarted(5000);
}

int BackupProgram::runToEnd(const QStringList& arguments, int limitMs) {
    start(arguments);
    // A timeout and a crash both give -1. After a timeout the process is left running, and the
    // destructor ends it.
    if (!waitForEnd(limitMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    // The daemon may outlive the program for a moment, hence the wait. A failure here is recorded
    // but the exit code is still returned.
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(folder).empty(); }, 5000))
        << "the end must stop the idle daemon";
    return process.exitCode();
}

bool BackupProgram::waitForEnd(int limitMs) {
    return process.waitForFinished(limitMs);
}

bool BackupProgram::stillRunning(int graceMs) {
    // The wait also returns false for a process that had already ended or did not start, so the
    // state is asked too. A running program costs the full grace time.
    return !process.waitForFinished(graceMs) && process.state() == QProcess::Running;
}

QString BackupProgram::messages() const {
    QFile file(outputDir.filePath(QStringLiteral("messages.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString notificationUrl(int port) {
    return QStringLiteral("http://127.0.0.1:%1").arg(port) + notificationPath;
}

QProcessEnvironment environmentWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
