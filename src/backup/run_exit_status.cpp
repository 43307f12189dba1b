/*
 * Maps an outcome to an exit status; errors outrank an undelivered report.
 */
#include "backup/run_exit_status.h"

ExitStatus exitStatusOf(const RunOutcome& outcome) {
    if (outcome.errors > 0)
        return ExitStatus::JobErrors;
    if (!outcome.reportDelivered)
        return ExitStatus::ReportNotSent;
    return ExitStatus::Good;
}
