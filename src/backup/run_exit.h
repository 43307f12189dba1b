#pragma once

#include "backup/exit_status.h"
#include "backup/run_outcome.h"

#include <QStringList>

// The exit status that tells the caller of an unattended run how it went.
ExitStatus exitStatusOf(const RunOutcome& outcome);

// The run's outcome in a few lines for a person at a terminal or a cron mail.
QStringList outcomeLines(const RunOutcome& outcome);
