#include "backup/run_exit.h"

#include "stats/number_format.h"

ExitStatus exitStatusOf(const RunOutcome& outcome) {
    if (outcome.good())
        return ExitStatus::Good;
    if (outcome.errors > 0 || outcome.interrupted)
        return ExitStatus::JobErrors;
    return ExitStatus::ReportNotSent;
}

QStringList outcomeLines(const RunOutcome& outcome) {
    QStringList lines;
    lines << QStringLiteral("Copia de seguridad terminada: %1 trabajos, %2 errores, %3 copiados.")
                 .arg(outcome.jobs)
                 .arg(outcome.errors)
                 .arg(formatBytes(outcome.bytes));
    lines << (outcome.reportDelivered ? QStringLiteral("Informe entregado.")
                                      : QStringLiteral("El informe no se ha podido entregar."));
    return lines;
}
