/*
 * Turns the figures and lists a verification collected into what can be shown or kept: an exit
 * status, a summary, a list of lines and an entry of the run history. The texts build on one
 * another: the summary is the first of the lines, and the lines joined become the history entry's
 * report. The functions only read the result they are given and share no state, so they can be
 * called in any order.
 */
#include "verify/verification_result.h"

#include "platform/folder_paths.h"
#include "stats/number_format.h"

ExitStatus verificationExitStatus(const VerificationResult& result) {
    // The order of the tests is the precedence: a daemon that did not answer hides the differences
    // found before, and differences hide problems, so 2 differences and 1 problem give JobErrors.
    if (result.daemonUnavailable)
        return ExitStatus::DaemonUnavailable;
    if (!result.differences.empty())
        return ExitStatus::JobErrors;
    if (!result.problems.isEmpty())
        return ExitStatus::OtherFailure;
    return ExitStatus::Good;
}

QString verificationSummary(const VerificationResult& result) {
    QString summary = QStringLiteral("Verificación terminada: %1 archivos comprobados, %2 "
                                     "comparados, %3 diferencias.")
                          .arg(result.filesChecked)
                          .arg(formatBytes(result.bytesCompared))
                          .arg(result.differences.size());
    if (result.sizeOnly > 0)
        summary +=
            QStringLiteral(" %1 archivos comparados solo por su tamaño.").arg(result.sizeOnly);
    if (result.coverage)
        summary += u' ' + coverageLine(*result.coverage, result.coverageTotal);
    if (!result.problems.isEmpty())
        summary +=
            QStringLiteral(" No se pudo verificar todo: %1 problemas.").arg(result.problems.size());
    return summary;
}

QStringList verificationLines(const VerificationResult& result) {
    QStringList lines{verificationSummary(result)};
    for (const FileDifference& difference : result.differences) {
        QString kind = differenceKindText(difference.kind);
        // Needs a text of at least one character, as the first one is replaced in place.
        kind[0] = kind[0].toUpper();
        QString line =
            kind + QStringLiteral(": ") + localFilePath(difference.folder, difference.path);
        if (!difference.reason.isEmpty())
            line += QStringLiteral(" (") + difference.reason + u')';
        lines << line;
    }
    for (const QString& file : result.pending)
        lines << QStringLiteral("Pendiente (cambiado desde la última copia): ") + file;
    for (const QString& part : result.comparedParts)
        lines << QStringLiteral("Comparado en parte: ") + part;
    for (const QString& file : result.aboveBound)
        lines << QStringLiteral("Solo por tamaño (mayor que la muestra): ") + file;
    lines << result.problems;
    return lines;
}

RunOutcome verificationOutcome(const VerificationResult& result, const QDateTime& started,
                               const QDateTime& ended) {
    RunOutcome outcome;
    outcome.trigger = RunTrigger::Verification;
    outcome.started = started;
    outcome.ended = ended;
    outcome.jobs = result.filesChecked;
    // A file that differs and a thing that could not be verified weigh the same: 3 differences and
    // 2 problems make 5 errors.
    outcome.errors =
        static_cast<int>(result.differences.size()) + static_cast<int>(result.problems.size());
    outcome.bytes = result.bytesCompared;
    outcome.reportDelivered = true; // a verification posts no report
    outcome.report =
        verificationLines(result).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return outcome;
}

QString localFilePath(const QString& folder, const QString& path) {
    // As the copy reads the folder: on Linux a "\" is part of a name, not a separator.
    QString base = daemonLocalPath(folder);
    // A base of "/" ends up empty here, so a.jpg gives "/a.jpg" and not "//a.jpg".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + path;
}
