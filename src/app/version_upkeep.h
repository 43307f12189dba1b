#pragma once

// The version area at a run's end: how many replaced files the run kept, after a good run the
// removal of what no moment within the days the user keeps needs, and then how far back a
// restore can go and the space the area takes (one listing).
#include "app/daemon_session.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

struct VersionUpkeep {
    int kept = -1; // replaced files the run kept as versions; -1: the run kept none
    // Their bytes: the daemon counts a copy it moves aside on the account as bytes sent.
    std::int64_t keptBytes = 0;
    int removed = 0; // version folders deleted for their age
    // After the purge: the oldest moment a run record still covers (invalid: none), and the
    // bytes the version area takes on the account (-1: not known).
    QDateTime restorableSince;
    std::int64_t areaBytes = -1;
    QStringList problems;
};

// `runFolder`: the run's version folder (empty when it kept no versions); `runStart` is the
// moment the ages count from, so a folder is as old as the runs say; `now`, this computer's time
// at the run's end, is checked against the account's before anything is purged. Never throws: a
// failed step is one of the problems, and what is left is tried again after the next good run.
VersionUpkeep upkeepVersions(const DaemonSession& daemon, const QString& equipo,
                             const QString& runFolder, const QDateTime& runStart,
                             const QDateTime& now, int days, bool goodRun);

// The run report's lines about it: the files kept and the folders removed, when any, and what
// went wrong.
QStringList versionReportLines(const VersionUpkeep& upkeep, const QString& runFolder, int days);
