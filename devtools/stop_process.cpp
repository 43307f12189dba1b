/*
 * Ends a child with terminate, then kill, each wait bounded by limitMs, and empties the caller's
 * pointer.
 */
#include "devtools/stop_process.h"

void stopProcess(std::unique_ptr<QProcess>& process, int limitMs) {
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(limitMs)) {
            process->kill();
            process->waitForFinished(limitMs);
        }
    }
    process.reset();
}
