#pragma once

#include <QString>
#include <functional>

// Where a long run against the daemon (a restore, a verification) tells its progress lines.
using LineSink = std::function<void(const QString& line)>;
// Lets time pass between two questions to the daemon (a sleep, or the window's events).
using Pause = std::function<void()>;
