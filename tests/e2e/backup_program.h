#pragma once

// What the backup runs against real components share: the account's settings, the folder
// list file, source trees, the notification form as the endpoint decodes it, and the built
// program run as the scheduler runs it ("/Backup" with no display).
#include "support/program_folder.h"
#include "support/webdav_server.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline const QString accountUser = QStringLiteral("U");
inline const QString accountPassword = QStringLiteral("P");
inline const QString notificationPath = QStringLiteral("/mails/sendmail.php");

// "Quorvane.conf" whose remote is the account and whose notifications go to `notificationUrl`;
// the password is kept obscured, as rclone keeps it.
QByteArray accountSettings(const WebDavServer& account, const QString& notificationUrl);

// The notification endpoint's address on a loopback port.
QString notificationUrl(int port);

// The environment of a start from a terminal or from cron: the user's, without a display.
QProcessEnvironment environmentWithoutDisplay();

// A file's bytes, or "<missing>" when it cannot be read, so a missing file never passes for an
// empty one.
QByteArray fileBytes(const QString& path);

// "Quorvane.lst": every folder followed by CR LF, in the system code page.
QByteArray folderListFile(const QStringList& folders);

// The remote folder, inside the account's served folder, that a local folder is copied to.
QString backedUpFolder(const WebDavServer& account, const QString& localFolder);

// Writes a file, making its folders first; false when it cannot be written whole.
bool writeTreeFile(const QString& path, const QByteArray& content);
QByteArray randomBytes(qsizetype size);
// Gives a file a last change an hour back, as a file has that sat there before a run (a run
// sends again whatever changed since a minute before its folder's last good copy started).
bool ageFile(const QString& path);
// Every file under `root` by its path relative to `root`, with its size and SHA-256, so a
// difference reads as text.
std::map<std::string, std::string> treeDigest(const QString& root);

// The fields of a URL-encoded form in the order sent, names as they stand and values
// percent-decoded as UTF-8.
std::vector<std::pair<QString, QString>> decodeForm(const QByteArray& body);
// The report text split at its CR LF line ends; the final CR LF adds no line.
QStringList reportLines(const QString& message);

// The built program copied into a temporary program folder beside the `rclone` link, started
// with no display; stopped at the end if it is still running.
class BackupProgram {
  public:
    BackupProgram();
    ~BackupProgram();
    BackupProgram(const BackupProgram&) = delete;
    BackupProgram& operator=(const BackupProgram&) = delete;

    bool installed() const { return copied; }
    // Starts "quorvane /Backup" (or the program with `arguments`) without DISPLAY and
    // WAYLAND_DISPLAY.
    void start(const QStringList& arguments = {QStringLiteral("/Backup")},
               const QProcessEnvironment& environment = environmentWithoutDisplay());
    // Starts the program with `arguments` and waits for its end: its exit code, or -1 when it
    // did not end normally within `limitMs`. The end must stop the idle daemon (checked).
    int runToEnd(const QStringList& arguments, int limitMs);
    // Whether the program ended by itself within `limitMs`.
    bool waitForEnd(int limitMs);
    // Whether it is still running `graceMs` from now.
    bool stillRunning(int graceMs);
    // What it wrote to standard output and standard error so far (its messages).
    QString messages() const;

    TemporaryProgramFolder folder;
    QProcess process;

  private:
    QTemporaryDir outputDir;
    bool copied = false;
};
