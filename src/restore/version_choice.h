#pragma once

// A restore as of a moment: which content of each file it brings back. A version folder holds
// the copies a run replaced, so the copy saved by the first run after the moment is what the
// file held at that moment; a file no later run replaced has it still in its current copy,
// unless that copy was written after the moment and the file has no version at all: then it
// did not exist yet.
#include "backup/run_outcome.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One copy of a file on the account: where it lies and when it was saved (a version: its run's
// start; the current copy: its time on the account).
struct FileCopy {
    QString accountPath;
    QDateTime saved;
};

// The copy holding the file's content at `moment`, or nothing when the file did not exist then.
// `versions` in any order.
std::optional<QString> copyAsOf(const std::optional<FileCopy>& current,
                                const std::vector<FileCopy>& versions, const QDateTime& moment);

// The moment a restore names on the command line, local time: "AAAA-MM-DD HH:MM" is that
// minute; "AAAA-MM-DD" alone the end of that day (all it held when the day was over). Nothing
// for any other text or a day or time that does not exist.
std::optional<QDateTime> parseRestoreMoment(const QString& text);

// The moments a restore can go back to, newest first: the end of every backup in the history
// (newest first) that kept versions, as that run left the account, but those before the oldest
// moment the account still covers (as the newest run that measured it says).
std::vector<QDateTime> restoreMoments(const std::vector<RunOutcome>& newestFirst);

// How far back a restore can go and what the versions take on the account, as the newest run
// that measured it says; empty when none did.
QString restoreReachText(const std::vector<RunOutcome>& newestFirst);

// How a moment is written in the restore's lines and choices.
QString momentText(const QDateTime& moment);
