#pragma once

#include "rc/rclone_rc.h"
#include "restore/restore_plan.h"
#include "stats/stats.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// A copy job the daemon started: its id, and the id as the daemon wrote it (the text the run
// report's placeholder carries until the job ends).
struct StartedJob {
    std::int64_t id = 0;
    QString idText;
};

struct FolderTotals {
    int files = 0;
    std::int64_t bytes = 0;
};

// The calls the program makes to the daemon, typed, so that nothing else names a remote-control
// method, and the bandwidth it keeps giving it. Every call goes through the client it is given
// (the program's, which a restart points at a new daemon) and throws as that client does.
class DaemonSession {
  public:
    explicit DaemonSession(const TRcloneRC& rclone) : rclone(rclone) {}

    // The statistics count from now on: a run's figures are its own.
    void resetStatistics() const;
    TStats statistics() const;
    // Starts the asynchronous copy whose "sync/copy" body is `body`, sent as built.
    StartedJob startCopy(const QString& body) const;
    void stopJob(std::int64_t jobId) const;
    // Gives the daemon one rate ("off", "512k", ...); ProtocolError when it refuses it.
    void setBandwidth(const QString& rate) const;
    // Drops the daemon's cached account, so the saved settings count at its next use.
    void forgetAccount() const;
    // Hands the account password to the daemon, which stores it obscured; its reply.
    QString setAccountPassword(const QString& password) const;
    // The listing of the account's top folder, as the daemon gives it.
    QString listAccountTop() const;
    // What an account folder holds (its own level); nothing when it does not exist.
    std::vector<AccountEntry> folderEntries(const QString& accountPath) const;
    // Every file anywhere below an account folder, each with its path from the account's top;
    // none when it does not exist.
    std::vector<AccountEntry> filesBelow(const QString& accountPath) const;
    // The names of the folders in an account folder; none when it does not exist.
    QStringList folderNames(const QString& accountPath) const;
    // How many files lie anywhere below an account folder, and their bytes; none when it does
    // not exist.
    FolderTotals folderTotals(const QString& accountPath) const;
    // Deletes an account folder with everything in it.
    void purgeFolder(const QString& accountPath) const;
    void deleteFile(const QString& accountPath) const;
    // Copies the local file `<localFolder>/<name>` to the account's `accountPath`, and back.
    void uploadFile(const QString& localFolder, const QString& name,
                    const QString& accountPath) const;
    void fetchFile(const QString& accountPath, const QString& localFolder,
                   const QString& name) const;

    // Gives the daemon the rate that "Ancho de banda" (a rate or a timetable through the day)
    // sets at `now`, and keeps the text for the timetable and for a daemon started later.
    // Returns what to tell the user: null when the daemon took it or none runs (the next one
    // gets it).
    QString applyBandwidth(const QString& bandwidth, const QDateTime& now);
    // The daemon takes one rate, no timetable: the next entry's rate is given when it starts.
    QString followBandwidthTimetable(const QDateTime& now);
    // The text last applied; null before the first.
    const QString& appliedBandwidth() const { return appliedText; }

  private:
    const TRcloneRC& rclone;
    QString appliedText;
    QString appliedRate;
};
