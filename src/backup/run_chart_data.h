#pragma once

#include "backup/run_outcome.h"

#include <QList>
#include <QString>

// One run as a bar of the chart of past runs.
struct RunChartBar {
    double bytes = 0;    // copied, in the chart's byte unit
    double duration = 0; // in the chart's time unit
    bool failed = false; // a job reported errors
    QString label;       // "15/12 22:30", with " (2)" for a second run in that minute
    QString toolTip;     // "15/12/2026 22:30: 157.30 MB en 00:00:37, errores: 0"
};

// What the chart of past runs draws: the latest runs oldest first (left to right), with the
// byte and time units that suit the largest of them.
struct RunChartData {
    QList<RunChartBar> bars;
    QString byteUnit = QStringLiteral("B"); // "B", "KB", "MB" or "GB", decimal as elsewhere
    QString timeUnit = QStringLiteral("s"); // "s", "min" or "h"
};

inline constexpr int chartedRuns = 30;

// The chart of the newest `limit` runs of a list that holds the newest first.
RunChartData runChartData(const QList<RunOutcome>& newestFirst, int limit = chartedRuns);
