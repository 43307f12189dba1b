#pragma once

// How far the verifications have gone round the backup, kept between them in
// "Quorvane.cobertura": where the next one goes on, when the round began, what it has compared.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

struct Coverage {
    // The next byte to compare: a file by its folder and its path below it, and where in it.
    // An empty folder: the round begins at the first file.
    QString folder;
    QString path;
    std::int64_t offset = 0;
    QDateTime roundStarted;       // invalid until a first verification
    std::int64_t roundBytes = 0;  // bytes the round has compared
    QDateTime lastRoundCompleted; // when a round last went over the whole backup
};

// The coverage kept in `path`; a fresh one when there is none. Nothing, with the reason in
// `errorText`, when the file cannot be read or is not ours: the caller begins a new round.
std::optional<Coverage> readCoverage(const QString& path, QString* errorText);
// Replaces the file in one step; false, with the reason in `errorText`, when it could not.
bool writeCoverage(const QString& path, const Coverage& coverage, QString* errorText);

// "Cobertura: 1.20 GB de 2.85 GB (42 %) comparados byte a byte en la vuelta empezada el
// 12/12/2026 10:00." or, when the round went over everything, when that was; `total` is what the
// backup holds now.
QString coverageLine(const Coverage& coverage, std::int64_t total);
