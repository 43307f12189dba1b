/*
 * One sign of a person, terminal or desktop session, is enough for Button; Scheduled needs both
 * absent.
 */
#include "app/backup_trigger.h"

RunTrigger backupSwitchTrigger(const StartSurroundings& surroundings) {
    return surroundings.terminal || surroundings.desktopSession ? RunTrigger::Button
                                                                : RunTrigger::Scheduled;
}
