#pragma once

#include "backup/exit_status.h"
#include "backup/run_outcome.h"

// How an unattended run that ended tells its caller: failed or lost jobs first, then a report
// that was not delivered.
ExitStatus exitStatusOf(const RunOutcome& outcome);
