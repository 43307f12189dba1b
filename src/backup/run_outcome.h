#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// How a run was started; restores and verifications are recorded in the history beside the
// backups.
enum class RunTrigger { Button, Scheduled, CaughtUp, Restore, Verification };

// How a backup run ended, for whoever waits on it: the command line that handed the run over,
// the history, the tray.
struct RunOutcome {
    RunTrigger trigger = RunTrigger::Button;
    QDateTime started;
    QDateTime ended;
    int jobs = 0;
    int errors = 0;
    std::int64_t bytes = 0;
    bool reportDelivered = false;
    // Stopped before its end (the program was told to end: a logout, a shutdown); it does not
    // count as a done run for the catch-up.
    bool interrupted = false;
    // No job of the run ended well (the account could not be reached, say): the run did not
    // take place. Known to the program that ran it; not kept in the history.
    bool everyJobFailed = false;
    // Replaced files the run kept as versions; -1 when it kept none (versions off).
    int keptVersions = -1;
    // At its end, with versions on: the oldest moment a restore can go back to exactly (invalid:
    // not known) and the bytes of the version area (-1: not known).
    QDateTime restorableSince;
    std::int64_t versionBytes = -1;
    QString report;
    // Recorded as its run starts, until its end is: the processes of the program that runs it
    // and of its daemon, for a later start to tell a run still going from one whose program
    // is gone.
    bool underWay = false;
    std::int64_t program = 0;
    std::int64_t daemon = 0;

    bool good() const { return errors == 0 && reportDelivered && !interrupted; }
    bool isBackup() const {
        return trigger != RunTrigger::Restore && trigger != RunTrigger::Verification;
    }
    // How long it took, in whole seconds; never negative, whatever the clock did meanwhile.
    std::int64_t durationSeconds() const {
        const std::int64_t seconds = started.secsTo(ended);
        return seconds > 0 ? seconds : 0;
    }
};
