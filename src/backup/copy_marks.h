#pragma once

// Since when each folder's changes go up whatever their size (backup/launch_request.h,
// CopyPass): the start of the folder's last good copy, kept per folder in a small file of the
// user's beside the settings.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The folder as it stands in the folder list, to the start of its last good copy.
using CopyMarks = std::map<QString, QDateTime>;

// "Quorvane.copias" in the folder of the program's files (ending in "/").
QString copyMarksFileIn(const QString& folder);

// How a folder's copy went in one run.
enum class FolderCopyResult {
    NotStarted, // the daemon refused every call: nothing was sent
    Failed,     // a call failed or was lost with its daemon
    Good,       // every call ended without error
};

// The folder's mark after a run that started copying it at `started`. A good copy moves it to
// that start. A failed one keeps an earlier mark, and gives a first one the start of this
// copy: what it sent went up as it was then, and a later change has a later time.
std::optional<QDateTime> nextCopyMark(const std::optional<QDateTime>& mark,
                                      const QDateTime& started, FolderCopyResult result);

// A mark later than the run's own start was set by a clock that was ahead: trusting it would
// leave every change made since out of the copy. Nothing then, and the folder goes whole.
std::optional<QDateTime> trustedMark(const std::optional<QDateTime>& mark,
                                     const QDateTime& runStart);

// Where the next split copy divides the files: a minute before the mark, so a file changed
// just around the start of the last copy (a coarse file system clock, a network share whose
// server's clock is a little off) is sent again.
QDateTime changesSince(const QDateTime& mark);

// One folder's copy in a run: when its calls were sent, the jobs the daemon started for them,
// and how many calls it refused.
struct FolderCopy {
    QString folder;
    QDateTime started;
    std::vector<std::int64_t> jobIds;
    int refusedCalls = 0;
};

// How the folder's copy went, given the jobs seen ending without error.
FolderCopyResult folderCopyResult(const FolderCopy& copy,
                                  const std::set<std::int64_t>& succeededJobs);

// The marks after a run started at `runStart`: every folder the run copied moved on as
// nextCopyMark says, the others as they were. A mark later than `runStart` was set by a clock
// that was ahead (trustedMark): kept, it would be trusted once the clock had passed it, and a
// change made before then would never be sent. It is dropped, and only a good copy of its folder
// sets a new one; until then the folder goes whole.
CopyMarks marksAfterRun(CopyMarks marks, const std::vector<FolderCopy>& copies,
                        const std::set<std::int64_t>& succeededJobs, const QDateTime& runStart);

// The marks kept in the file; none when it does not exist. A file that cannot be read or
// parsed gives no marks (every folder is sent whole once more) and the reason in `problem`.
CopyMarks readCopyMarks(const QString& path, QString* problem);
// Replaces the file in one step, readable by its owner only.
bool writeCopyMarks(const QString& path, const CopyMarks& marks, QString* errorText);
