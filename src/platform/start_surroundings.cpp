/*
 * Gathers two terminal checks and the display check into one value.
 */
#include "platform/start_surroundings.h"

#include "platform/system_info.h"

#include <unistd.h>

StartSurroundings startSurroundings() {
    return {isatty(STDIN_FILENO) == 1 || isatty(STDERR_FILENO) == 1, hasDisplay()};
}
