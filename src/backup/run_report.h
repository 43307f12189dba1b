#pragma once

#include <QString>
#include <QStringList>

class TJobStatus;
class TStats;

QString boolToSiNo(bool value);

// "Inicio: <start> Fin: <end>" CR "Duracion: <d> Error: <e> Salida: <o>".
QString jobResultText(const TJobStatus& status);

// The report as one text, every line followed by CR LF.
QString reportText(const QStringList& lines);
// A text split into lines at CR LF, lone CR and lone LF; a final break adds no line.
QStringList splitReportLines(const QString& text);
// Every placeholder of the job replaced by its result (which may add lines).
QStringList replaceJobPlaceholder(const QStringList& report, const QString& jobId,
                                  const QString& result);

// The status page's three lines.
QString totalsLine(const TStats& stats, int jobCount);
QString countsLine(const TStats& stats);
QString errorsLine(const TStats& stats);

// The block appended at the end of a run.
QStringList statisticsBlock(const QString& totals, const QString& counts, const QString& errors,
                            const QStringList& errorLines);
