/*
 * Stores the progress of a byte-by-byte comparison round as a small JSON object and words it as a
 * line for the user. readCoverage and writeCoverage must agree on the keys and on the time format,
 * ISO with milliseconds. A record that cannot be understood is refused whole, never returned half
 * filled.
 */
#include "verify/coverage.h"

#include "platform/atomic_file.h"
#include "stats/number_format.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An invalid time is written as empty text. The reader accepts that for the last completed round
// but not for the round's start, so roundStarted must be valid for a record to be read back.
QString timeText(const QDateTime& time) {
    return time.isValid() ? time.toString(Qt::ISODateWithMs) : QString();
}

QString shownTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

bool fail(QString* errorText, const QString& reason) {
    if (errorText)
        *errorText = reason;
    return false;
}

} // namespace

std::optional<Coverage> readCoverage(const QString& path, QString* errorText) {
    QFile file(path);
    // A missing file is not an error: the caller gets a blank record and errorText stays
    // untouched.
    if (!file.exists())
        return Coverage{};
    if (!file.open(QIODevice::ReadOnly)) {
        fail(errorText, file.errorString());
        return std::nullopt;
    }
    QJsonParseError error{};
    // Text that does not parse gives an empty object, so the lookups below fall to their defaults
    // and the check at the end refuses the record.
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll(), &error).object();
    Coverage coverage;
    coverage.folder = kept.value(QStringLiteral("carpeta")).toString();
    coverage.path = kept.value(QStringLiteral("ruta")).toString();
    // 0 is a valid offset, so -1 marks a value that is missing or not a whole number.
    coverage.offset = kept.value(QStringLiteral("desde")).toInteger(-1);
    coverage.roundStarted =
        QDateTime::fromString(kept.value(QStringLiteral("vuelta")).toString(), Qt::ISODateWithMs);
    coverage.roundBytes = kept.value(QStringLiteral("comparados")).toInteger(-1);
    const QString completed = kept.value(QStringLiteral("ultimavuelta")).toString();
    coverage.lastRoundCompleted = QDateTime::fromString(completed, Qt::ISODateWithMs);
    // The folder and path are not checked here; when missing they read as empty texts.
    if (error.error != QJsonParseError::NoError || coverage.offset < 0 || coverage.roundBytes < 0 ||
        !coverage.roundStarted.isValid() ||
        (!completed.isEmpty() && !coverage.lastRoundCompleted.isValid())) {
        fail(errorText, QStringLiteral("no es un registro de cobertura"));
        return std::nullopt;
    }
    return coverage;
}

bool writeCoverage(const QString& path, const Coverage& coverage, QString* errorText) {
    // The qint64 casts select the JSON integer type, which keeps values beyond 2^53 exact where a
    // double would not.
    const QJsonObject kept{
        {QStringLiteral("carpeta"), coverage.folder},
        {QStringLiteral("ruta"), coverage.path},
        {QStringLiteral("desde"), qint64(coverage.offset)},
        {QStringLiteral("vuelta"), timeText(coverage.roundStarted)},
        {QStringLiteral("comparados"), qint64(coverage.roundBytes)},
        {QStringLiteral("ultimavuelta"), timeText(coverage.lastRoundCompleted)},
    };
    // The paths are the user's: kept readable by the user alone, like the list to send again.
    return replaceFileAtomically(path, QJsonDocument(kept).toJson(QJsonDocument::Compact) + '\n',
                                 errorText, FileAccess::OwnerOnly);
}

QString coverageLine(const Coverage& coverage, std::int64_t total) {
    // Nothing compared yet in the current round, so the finished one is reported instead of 0 %.
    if (coverage.roundBytes == 0 && coverage.lastRoundCompleted.isValid())
        return QStringLiteral("Cobertura: toda la copia comparada byte a byte en la vuelta "
                              "terminada el %1.")
            .arg(shownTime(coverage.lastRoundCompleted));
    // Multiplied before dividing, and cut rather than rounded: 1999 of 2000 gives 199900 / 2000 =
    // 99. The cap covers a total smaller than the bytes already compared, and a total of 0 counts
    // as 100 without dividing.
    const std::int64_t percent =
        total > 0 ? std::min<std::int64_t>(100, coverage.roundBytes * 100 / total) : 100;
    QString line = QStringLiteral("Cobertura: %1 de %2 (%3 %) comparados byte a byte en la "
                                  "vuelta empezada el %4.")
                       .arg(formatBytes(coverage.roundBytes), formatBytes(total))
                       .arg(percent)
                       .arg(shownTime(coverage.roundStarted));
    if (coverage.lastRoundCompleted.isValid())
        line += QStringLiteral(" La vuelta anterior terminó el %1.")
                    .arg(shownTime(coverage.lastRoundCompleted));
    return line;
}
