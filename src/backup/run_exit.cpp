/*
 * Maps an outcome to an exit status; an interrupted run counts as JobErrors.
 */
#include "backup/run_exit.h"

ExitStatus exitStatusOf(const RunOutcome& outcome) {
    if (outcome.good())
        return ExitStatus::Good;
    if (outcome.errors > 0 || outcome.interrupted)
        return ExitStatus::JobErrors;
    return ExitStatus::ReportNotSent;
}
