#pragma once

#include "backup/run_outcome.h"
#include "common/start_switches.h"
#include "rc/rclone_rc.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// How this start of the program runs: its first argument and the surroundings that tests
// replace (the program folder, the folder of its files, whether a tray exists).
struct StartOptions {
    QString firstArgument;
    QString programFolder; // with a trailing "/"
    // Where the settings, folder list, credentials and logs live; the program folder when empty.
    QString filesFolder;
    bool trayAvailable = true;
    // The running instance of this folder could not be reached or proven ours: this start goes
    // on by itself and never stops a daemon it did not start.
    bool alone = false;
    // Asked now and then while there is no tray, so a panel that starts after the program still
    // gets the icon; empty: no watching (unattended runs, tests).
    std::function<bool()> trayAppeared;
    // The time now; tests set a clock of their own (empty: the system's).
    std::function<QDateTime()> clock;
    // The daemon's port, given rather than chosen (tests and tools give a free one so that they
    // never meet the user's daemon); empty: the default port, or the one kept beside the files.
    std::optional<int> daemonPort;
    // How long the start waits for the daemon, and how long each call to it may take.
    std::chrono::milliseconds daemonStartLimit{30000};
    RcTimeLimits rcTimeLimits;
    // How this start's "/Backup" run is recorded (app/backup_trigger.h).
    RunTrigger backupTrigger = RunTrigger::Scheduled;

    // The one place that reads the switches of a start: "/Backup" runs a backup and ends,
    // "/Actualiza" checks for an update and ends, "/Restaurar" restores and "/Verificar" verifies.
    // None of them has a window. Anything else is a normal start, with the window.
    bool unattendedBackup() const { return firstArgument == backupSwitch; }
    bool unattendedUpdate() const { return firstArgument == updateSwitch; }
    bool unattended() const { return unattendedBackup() || unattendedUpdate(); }
    bool restoreCommand() const { return firstArgument == restoreSwitch; }
    bool verifyCommand() const { return firstArgument == verifySwitch; }
    bool windowed() const { return !unattended() && !restoreCommand() && !verifyCommand(); }
};
