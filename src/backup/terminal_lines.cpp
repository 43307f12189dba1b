/*
 * Words the lines a run writes at a terminal: one at the start, one for progress and one for the
 * outcome. The progress line follows the phase that runProgress finds in the daemon's figures, and
 * the outcome line is put together from the finished run's record. Nothing is written here; the
 * caller gets the text without a line break.
 */
#include "backup/terminal_lines.h"

#include "backup/run_outcome.h"
#include "backup/run_summary.h"
#include "stats/number_format.h"
#include "stats/run_progress.h"
#include "stats/stats.h"

#include <QStringList>

QString terminalStartLine(int folders) {
    return QStringLiteral("Copia iniciada: ") +
           counted(folders, QStringLiteral("carpeta"), QStringLiteral("carpetas"));
}

QString terminalProgressLine(const TStats& stats) {
    const RunProgress progress = runProgress(stats);
    switch (progress.phase) {
    case RunProgress::Phase::Checking:
        return progress.text;
    case RunProgress::Phase::Starting:
        return QStringLiteral("Copiando: %1, %2").arg(stats.getStrBytes(), stats.getStrSpeed());
    // Only this phase goes on to the full line below, with percentage and total; the other two
    // have returned.
    case RunProgress::Phase::Copying:
        break;
    }
    QStringList parts{QStringLiteral("Copiando: ") + progress.percent,
                      stats.getStrBytes() + QStringLiteral(" de ") + formatBytes(stats.totalBytes),
                      stats.getStrSpeed()};
    if (!progress.timeLeft.isEmpty())
        parts << progress.timeLeft;
    return parts.join(QStringLiteral(", "));
}

QString terminalOutcomeLine(const RunOutcome& outcome, bool reportAddressed) {
    const auto seconds = static_cast<std::int32_t>(outcome.durationSeconds());
    // The address is looked at first, so a run without one reads "sin informe" and not as a failed
    // delivery.
    const QString report = !reportAddressed          ? QStringLiteral("sin informe")
                           : outcome.reportDelivered ? QStringLiteral("informe enviado")
                                                     : QStringLiteral("informe no enviado");
    // One arg call fills all six places together, so a "%" and digit inside an inserted text would
    // not be taken for a place to fill.
    return QStringLiteral("%1 en %2: %3, %4 copiados, errores: %5, %6")
        .arg(outcome.errors > 0 ? QStringLiteral("Copia terminada con errores")
                                : QStringLiteral("Copia terminada"),
             formatSeconds(seconds),
             counted(outcome.jobs, QStringLiteral("trabajo"), QStringLiteral("trabajos")),
             formatBytes(outcome.bytes), QString::number(outcome.errors), report);
}
