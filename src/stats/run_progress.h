#pragma once

#include <QString>
#include <optional>

class TStats;

// How far a run has come, as the status page, the tray and a terminal show it.
struct RunProgress {
    enum class Phase {
        Starting, // the daemon knows no totals yet
        Checking, // it only compares files: nothing to send so far
        Copying,  // it knows how many bytes the run sends
    };
    Phase phase = Phase::Starting;
    // Of the bytes to send, 0 to 1; nothing while the total is unknown (a busy bar).
    std::optional<double> fraction;
    QString percent;  // "42 %"; empty while the total is unknown
    QString timeLeft; // "quedan 00:03:10"; empty while the daemon cannot tell
    // One line: "42 %, quedan 00:03:10", "Comprobando 3 de 10 archivos" or "Copiando".
    QString text;
};

// The progress that one "core/stats" snapshot of the run shows. The percentage is rounded
// down, so it says 100 % only once every byte has gone.
RunProgress runProgress(const TStats& stats);

// The tray's tooltip: the rest text between runs; "Copiando: 42 %, quedan 00:03:10" (or the
// checking line) while a run is in progress.
QString trayToolTip(const QString& restToolTip, const std::optional<RunProgress>& progress);
