#pragma once

#include "backup/exit_status.h"
#include "backup/run_outcome.h"

// The exit status that tells the caller of an unattended run how it went.
ExitStatus exitStatusOf(const RunOutcome& outcome);
