#pragma once

#include "backup/run_outcome.h"
#include "platform/start_surroundings.h"

// How a "/Backup" run by this start is recorded: one a person started, at a terminal or inside
// a desktop session, is "manual"; the weekly task's, which cron starts with neither, is
// "programada".
RunTrigger backupSwitchTrigger(const StartSurroundings& surroundings);
