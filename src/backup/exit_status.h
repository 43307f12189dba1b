#pragma once

// How an unattended run ("/Backup", "/Actualiza", a handed-over run) tells its caller how it went.
enum class ExitStatus : int {
    Good = 0,              // every job ended without error and the report was delivered
    JobErrors = 1,         // the run ended, some jobs failed or were interrupted
    ReportNotSent = 2,     // the jobs ended but the report could not be delivered (kept pending)
    DaemonUnavailable = 3, // rclone could not be started, did not answer or refused us
    NothingToDo = 4,       // no folders to copy, or no account server set
    OtherFailure = 5,      // anything else (an update check that failed, bad input)
};
