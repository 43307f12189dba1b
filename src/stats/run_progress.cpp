/*
 * Turns one snapshot of the daemon's counters into the phase, fraction and texts that show a run's
 * progress, and builds the tray's tooltip from them. Known bytes take precedence over checks, and
 * with neither total the phase stays at Starting.
 */
#include "stats/run_progress.h"

#include "stats/number_format.h"
#include "stats/stats.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounded down, and below 100 until the last byte has gone however close the ratio is.
int percentOf(std::int64_t done, std::int64_t total) {
    // Also keeps a total of zero out of the division when done is not negative.
    if (done >= total)
        return 100;
    const double ratio = static_cast<double>(std::max<std::int64_t>(done, 0)) / total;
    // 999 of 1000 bytes give 99; the cap matters for huge totals, where the ratio can round to 1.0
    // with bytes still to go.
    return std::min(99, static_cast<int>(std::floor(ratio * 100)));
}

QString timeLeftText(const std::optional<double>& eta) {
    // The empty text makes runProgress leave out the comma and the time, showing just "42 %".
    if (!eta || !std::isfinite(*eta) || *eta < 0)
        return {};
    return QStringLiteral("quedan ") + formatSeconds(wholeSeconds(*eta));
}

} // namespace

RunProgress runProgress(const TStats& stats) {
    RunProgress progress;
    if (stats.totalBytes > 0) {
        progress.phase = RunProgress::Phase::Copying;
        // Held to 0 to 1 in case the bytes sent pass the total.
        progress.fraction =
            std::clamp(static_cast<double>(stats.bytes) / stats.totalBytes, 0.0, 1.0);
        progress.percent = QStringLiteral("%1 %").arg(percentOf(stats.bytes, stats.totalBytes));
        progress.timeLeft = timeLeftText(stats.eta);
        progress.text = progress.timeLeft.isEmpty()
                            ? progress.percent
                            : progress.percent + QStringLiteral(", ") + progress.timeLeft;
    } else if (stats.totalChecks > 0) {
        progress.phase = RunProgress::Phase::Checking;
        progress.text = QStringLiteral("Comprobando %1 de %2 archivos")
                            .arg(std::clamp(stats.checks, 0, stats.totalChecks))
                            .arg(stats.totalChecks);
    } else {
        progress.text = QStringLiteral("Copiando");
    }
    return progress;
}

QString trayToolTip(const QString& restToolTip, const std::optional<RunProgress>& progress) {
    if (!progress)
        return restToolTip;
    // The copying text is only figures and needs the word in front; the other phases' texts
    // already say what is going on.
    if (progress->phase == RunProgress::Phase::Copying)
        return QStringLiteral("Copiando: ") + progress->text;
    return progress->text;
}
