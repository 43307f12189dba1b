#pragma once

// One walk of a folder before its copy: what it holds (the run's record of the folder, which
// restores read), which files changed since the folder's last good copy (named exactly in the
// call that sends them, since plain WebDAV keeps no time to compare), what cannot be read, and
// what no copy can keep (pipes, sockets, devices). Links are never followed: a copy keeps them
// as links.
#include "backup/special_files.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct ScannedEntry {
    enum class Kind { File, Link, Folder };
    QString path; // from the folder's top, as the daemon names it ("sub/a.txt")
    Kind kind = Kind::File;
    std::int64_t size = 0; // a link's: the length of its target; a folder's: 0
    QDateTime modified;

    friend bool operator==(const ScannedEntry&, const ScannedEntry&) = default;
};

struct FolderScan {
    std::vector<ScannedEntry> entries; // in the order walked
    QStringList unreadable;            // files the program cannot open, from the folder's top
    // Names that are no valid UTF-8, as shown (each bad byte as U+FFFD, as the daemon shows it):
    // the daemon would store them under that lossy name and never bring them back as they were.
    QStringList badNames;
    SpecialFiles special;
    // What the exclusion pattern left out: files (and links), and folders, which are not walked.
    int excludedFiles = 0;
    int excludedFolders = 0;
};

// Walks `folder`, leaving out what the exclusion pattern covers. Folders that cannot be read are
// passed over (the daemon reports them).
FolderScan scanFolder(const QString& folder, const QString& exclude, int specialLimit);

// The run report's line of what the exclusion `pattern` left out of `folder` ("Excluidos por el
// patrón «*.{iso,exe}»: 2 archivos de /home/ana/Docs"); empty when it left out nothing.
QString excludedLine(const QString& folder, const QString& pattern, const FolderScan& scan);

// The files and links modified after `since`, as the daemon names them in a list of files (a
// link as "<name>.rclonelink"), but those the last run's record (`recorded`, when there is one)
// holds at the same size and modification time: that run sent them as they are.
QStringList changedFiles(const std::vector<ScannedEntry>& entries, const QDateTime& since,
                         const std::vector<ScannedEntry>* recorded);

// A path's bytes as text, each byte that is no valid UTF-8 as U+FFFD (the daemon's own
// reading); `valid` tells whether none was.
QString daemonText(const std::string& bytes, bool* valid);

// The daemon's name of a scanned entry in a list of files (a link's ".rclonelink" file).
QString listedName(const ScannedEntry& entry);
