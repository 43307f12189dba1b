#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QDateTime;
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

// The error of a job whose daemon stopped or was replaced before the job ended.
inline const QString interruptedCopyError = QStringLiteral(
    "Copia interrumpida: el servicio de copias (rclone) se detuvo antes de terminarla");
// The error of a job stopped because the program was told to end (a logout, a shutdown).
inline const QString programEndedCopyError = QStringLiteral(
    "Copia interrumpida: el programa se cerró (fin de sesión o apagado) antes de terminarla");
// The error of a job the daemon forgot before its end was seen (it forgets a job a minute after
// the job ends: a computer asleep meanwhile); the job may have failed.
inline const QString forgottenJobError = QStringLiteral(
    "Copia sin resultado: el servicio de copias (rclone) olvidó el trabajo antes de que se viera "
    "cómo terminó");
// The result of a job that never ended by itself: the run's start, the moment it was given up,
// the time between them and why (by default: lost with its daemon).
QString interruptedJobResult(const QDateTime& started, const QDateTime& ended,
                             const QString& error = interruptedCopyError);
// Every placeholder still in the report (a job not seen finished) replaced by `result`; the
// ids of those jobs, in report order.
std::vector<std::int64_t> replaceUnfinishedJobs(QStringList& report, const QString& result);
bool holdsUnfinishedJobs(const QStringList& report);

// What a run's error count is made of.
struct RunErrorFigures {
    int daemonErrors = 0; // the daemon's own count
    int failedJobs = 0;
    // The daemon's errors on the run's list: its last errors and the failed jobs' errors, each
    // failure once. A job that fails before it copies anything is not in the daemon's count.
    int listedDaemonErrors = 0;
    int refusedJobs = 0;
    int lostJobs = 0;
    int runProblems = 0; // the run's own problems on its list (the files to send again, ...)
};

// The errors of a run: the daemon's count, at least one per failed job and per error of the
// daemon the run lists, plus what the daemon cannot count: the folders whose copy it refused,
// the jobs lost with it and the run's own problems. Never fewer than the list shows.
int runErrorCount(const RunErrorFigures& figures);

// The status page's three lines.
QString totalsLine(const TStats& stats, int jobCount);
QString countsLine(const TStats& stats);
QString errorsLine(const TStats& stats);

// The block appended at the end of a run.
QStringList statisticsBlock(const QString& totals, const QString& counts, const QString& errors,
                            const QStringList& errorLines);
