/*
 * Builds the report's texts and fills in the results of jobs as they become known. A running job
 * is held in the report by a placeholder; to replace it, the list of lines is joined into one
 * text, changed there and split again, so a result with line breaks becomes several report lines.
 * The remaining functions word the closing statistics and add up the error count.
 */
#include "backup/run_report.h"

#include "backup/launch_request.h"
#include "stats/job_status.h"
#include "stats/number_format.h"
#include "stats/stats.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

QString boolToSiNo(bool value) {
    return value ? QStringLiteral("Si") : QStringLiteral("No");
}

// The lone CR in the middle makes two report lines of this result once splitReportLines has gone
// over it.
QString jobResultText(const TJobStatus& status) {
    return QStringLiteral("Inicio: ") + status.startTime + QStringLiteral(" Fin: ") +
           status.endTime + QLatin1Char('\r') + QStringLiteral("Duracion: ") + status.duration +
           QStringLiteral(" Error: ") + status.error + QStringLiteral(" Salida: ") + status.output;
}

QString reportText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList splitReportLines(const QString& text) {
    // CR LF has to come first: otherwise the pair would match as two breaks and leave an empty
    // line between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // reportText ends every line with a break, so "a", "b" comes back as "a", "b" and an empty
    // piece. Dropping that single piece makes the split undo the join; blank lines further up
    // stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList replaceJobPlaceholder(const QStringList& report, const QString& jobId,
                                  const QString& result) {
    QString text = reportText(report);
    text.replace(jobPlaceholder(jobId), result);
    return splitReportLines(text);
}

QString interruptedJobResult(const QDateTime& started, const QDateTime& ended,
                             const QString& error) {
    TJobStatus status;
    status.startTime = started.toUTC().toString(Qt::ISODateWithMs);
    status.endTime = ended.toUTC().toString(Qt::ISODateWithMs);
    // Whole seconds only: 1.9 seconds between the two times count as 1.
    status.duration = formatSeconds(static_cast<std::int32_t>(started.secsTo(ended)));
    status.error = error;
    return jobResultText(status);
}

std::vector<std::int64_t> replaceUnfinishedJobs(QStringList& report, const QString& result) {
    static const QRegularExpression placeholder(QStringLiteral("%jobid:(-?\\d+)%"));
    std::vector<std::int64_t> ids;
    QString text = reportText(report);
    // The ids are gathered before the text changes, so they keep report order. An id that appears
    // twice is listed twice; its first replacement already changes both places.
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        ids.push_back(match.captured(1).toLongLong());
    for (const std::int64_t id : ids)
        text.replace(jobPlaceholder(QString::number(id)), result);
    report = splitReportLines(text);
    return ids;
}

bool holdsUnfinishedJobs(const QStringList& report) {
    return reportText(report).contains(QStringLiteral("%jobid:"));
}

int runErrorCount(const RunErrorFigures& figures) {
    // The first three figures can count the same failure, so only the largest is taken; the others
    // are added. With 2 daemon errors, 3 failed jobs, 1 listed error and 1 refused job the count
    // is 3 + 1 = 4.
    return std::max({figures.daemonErrors, figures.failedJobs, figures.listedDaemonErrors}) +
           figures.refusedJobs + figures.lostJobs + figures.runProblems;
}

QString totalsLine(const TStats& stats, int jobCount) {
    return QStringLiteral("Bytes: ") + stats.getStrBytes() + QStringLiteral(" Velocidad: ") +
           stats.getStrSpeed() + QStringLiteral(" Transcurrido: ") + stats.getStrElapsedTime() +
           QStringLiteral(" Trabajos: ") + QString::number(jobCount);
}

QString countsLine(const TStats& stats) {
    return QStringLiteral("Transferidos: ") + QString::number(stats.transfers) +
           QStringLiteral(" Chequeados: ") + QString::number(stats.checks) +
           QStringLiteral(" Borrados: ") + QString::number(stats.deletes);
}

QString errorsLine(const TStats& stats) {
    return QStringLiteral("Errores: ") + QString::number(stats.errors) +
           QStringLiteral(" Recuperados: ") + boolToSiNo(stats.retryError) +
           QStringLiteral(" Fatales: ") + boolToSiNo(stats.fatalError);
}

QStringList statisticsBlock(const QString& totals, const QString& counts, const QString& errors,
                            const QStringList& errorLines) {
    QStringList block{QStringLiteral("Estadisticas de transferencia:"), totals, counts, errors};
    if (!errorLines.isEmpty())
        block << QStringLiteral("Errores:") << errorLines;
    return block;
}
