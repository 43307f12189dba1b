/*
 * Answers questions about time for a restore from data already in hand: which copy of a file stood
 * at a moment, what moment a typed text means, and which moments the run history offers. The
 * functions over runs expect the newest run first and take the limits of the reach from the newest
 * backup with a measured version size.
 */
#include "restore/version_choice.h"

#include "stats/number_format.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<QString> copyAsOf(const std::optional<FileCopy>& current,
                                const std::vector<FileCopy>& versions, const QDateTime& moment) {
    // A version is saved when it is replaced, so the first one saved after the moment is what
    // stood then: with versions of days 3 and 7, day 5 takes that of day 7.
    const FileCopy* earliest = nullptr;
    for (const FileCopy& version : versions)
        if (version.saved > moment && (!earliest || version.saved < earliest->saved))
            earliest = &version;
    if (earliest)
        return earliest->accountPath;
    // No version is later than the moment here. If there are older ones, the last replacement came
    // before it, so the current copy counts whatever its own time.
    if (current && (current->saved <= moment || !versions.empty()))
        return current->accountPath;
    return std::nullopt;
}

std::optional<QDateTime> parseRestoreMoment(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}))?$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks digits alone; a month 13 is refused by QDate, as an hour 24 is by QTime
    // below.
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(),
                    match.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    // A day alone means its last millisecond, so that day's runs are included.
    if (match.captured(4).isEmpty())
        return QDateTime(day.addDays(1), QTime(0, 0)).addMSecs(-1);
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(day, time);
}

namespace {

// The pointer leads into the caller's list and must not outlive it.
const RunOutcome* newestMeasured(const std::vector<RunOutcome>& newestFirst) {
    for (const RunOutcome& run : newestFirst)
        if (run.isBackup() && run.versionBytes >= 0)
            return &run;
    return nullptr;
}

} // namespace

std::vector<QDateTime> restoreMoments(const std::vector<RunOutcome>& newestFirst) {
    const RunOutcome* measured = newestMeasured(newestFirst);
    const QDateTime since = measured ? measured->restorableSince : QDateTime();
    std::vector<QDateTime> moments;
    // With a limit of day 5, runs ended on days 7, 5 and 3 give 7 and 5; without a known limit, no
    // run is dropped for its age.
    for (const RunOutcome& run : newestFirst)
        if (run.isBackup() && run.keptVersions >= 0 && !run.interrupted &&
            (!since.isValid() || run.ended >= since))
            moments.push_back(run.ended);
    return moments;
}

QString restoreReachText(const std::vector<RunOutcome>& newestFirst) {
    const RunOutcome* measured = newestMeasured(newestFirst);
    if (!measured)
        return {};
    const QString space = QStringLiteral("Las versiones ocupan %1 en la cuenta.")
                              .arg(formatBytes(measured->versionBytes));
    if (!measured->restorableSince.isValid())
        return space;
    return QStringLiteral("Se puede restaurar cualquier momento desde el %1. ")
               .arg(momentText(measured->restorableSince)) +
           space;
}

QString momentText(const QDateTime& moment) {
    return moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
