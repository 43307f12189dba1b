#pragma once

#include <QProcess>
#include <memory>

// Asks a child process of a test or a tool to end, kills it when it does not within `limitMs`,
// waits for it and releases it; does nothing when there is none.
void stopProcess(std::unique_ptr<QProcess>& process, int limitMs);
