#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

// A temporary program folder as the program expects it: the daemon's executable beside it (a
// link to the installed rclone) and whatever settings files a test writes.
class TemporaryProgramFolder {
  public:
    TemporaryProgramFolder();

    QString path() const; // with a trailing "/"
    QString file(const QString& name) const { return path() + name; }
    void writeFile(const QString& name, const QByteArray& content) const;
    // version.ini with the given installed version.
    void writeVersion(const QString& version) const;
    QByteArray read(const QString& name) const;

  private:
    QTemporaryDir dir;
};

// The installed rclone's full path (empty when missing).
QString installedRclone();

// Process ids of the running processes whose executable is named `name`.
std::vector<int> pidsNamed(const QString& name);

// The process's command line arguments joined with NUL bytes, as /proc shows them.
QByteArray commandLineOf(int pid);

// The process ids of the rclone processes started from this program folder.
std::vector<int> daemonsOf(const TemporaryProgramFolder& folder);

// Ends, by process id, every rclone started from this program folder and waits until each is
// gone; no other process is touched.
void stopDaemonsOf(const TemporaryProgramFolder& folder);

// Waits until `condition` holds or `limitMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, int limitMs);
