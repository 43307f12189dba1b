#pragma once

// What a verification found, and how it is told: the exit status of "/Verificar", the lines for
// a terminal, and its line of the history.
#include "backup/exit_status.h"
#include "backup/run_outcome.h"
#include "verify/coverage.h"
#include "verify/folder_comparison.h"

#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct VerificationResult {
    int folders = 0;       // folders of the list that were verified
    int filesChecked = 0;  // files compared with their copy (pending ones are not)
    int filesCompared = 0; // of those, compared byte by byte
    std::int64_t bytesCompared = 0;
    int sizeOnly = 0;       // files of the same size on both sides left out of the sample
    QStringList aboveBound; // "<folder>/<path>": larger than the sample, compared by size alone
    // "<folder>/<path> (4.00 MB de 200.00 MB, desde el byte 0)": files compared in part
    QStringList comparedParts;
    // How far the round over the backup has gone once this verification's sample is compared,
    // and what it has to go over: none when a folder or a sampled file could not be read.
    std::optional<Coverage> coverage;
    std::int64_t coverageTotal = 0;
    std::vector<FileDifference> differences;
    QStringList pending;            // "<folder>/<path>": changed since the last good run
    QStringList problems;           // what could not be verified, and why
    QStringList unverifiedFolders;  // folders whose listing could not be read
    bool daemonUnavailable = false; // the daemon could not be asked: nothing more was done
};

// 0 when every file checked matches, 1 when differences were found, 3 when the daemon could not
// be asked, 5 when something could not be verified (and nothing differs).
ExitStatus verificationExitStatus(const VerificationResult& result);

// "Verificación terminada: 12 archivos comprobados, 3.20 MB comparados, 3 diferencias.", how
// many files were compared by size alone, how far the round over the backup has gone, and how
// many problems kept something from being verified.
QString verificationSummary(const VerificationResult& result);
// The summary, then one line per difference ("Contenido distinto: /home/ana/Fotos/a.jpg", with
// its reason when it has one: "... (es un enlace)"), per pending file, per file compared in
// part, per file too large for the sample and per problem.
QStringList verificationLines(const VerificationResult& result);

// The verification as a line of the history: files checked as its jobs, differences and
// problems as its errors, bytes compared as its bytes, the lines as its report.
RunOutcome verificationOutcome(const VerificationResult& result, const QDateTime& started,
                               const QDateTime& ended);

// The path of a file of a backed-up folder, as the user knows it.
QString localFilePath(const QString& folder, const QString& path);
