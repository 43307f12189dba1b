/*
 * Keeps, for each folder, the time from which its changes must be sent again, and stores those
 * times as a JSON object of folder to date. After a run, the job ids that succeeded are turned
 * into one result per folder, and that result decides whether its mark moves, stays or is created.
 * Marks later than the run's start are discarded on the way. Reading is all or nothing: a file
 * with one bad date yields no marks.
 */
#include "backup/copy_marks.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 marginSeconds = 60;

} // namespace

QString copyMarksFileIn(const QString& folder) {
    return folder + QStringLiteral("Quorvane.copias");
}

std::optional<QDateTime> nextCopyMark(const std::optional<QDateTime>& mark,
                                      const QDateTime& started, FolderCopyResult result) {
    switch (result) {
    case FolderCopyResult::Good:
        return started;
    case FolderCopyResult::Failed:
        // With a mark of Monday and a failed copy on Tuesday, Monday stays, so what changed since
        // then is still due.
        return mark ? mark : started;
    case FolderCopyResult::NotStarted:
        break;
    }
    return mark;
}

FolderCopyResult folderCopyResult(const FolderCopy& copy,
                                  const std::set<std::int64_t>& succeededJobs) {
    // Tested before the refusals: a folder whose calls were all refused has no jobs and is
    // NotStarted, while one refusal among started jobs makes it Failed.
    if (copy.jobIds.empty())
        return FolderCopyResult::NotStarted;
    if (copy.refusedCalls > 0)
        return FolderCopyResult::Failed;
    // Success has to be proved: a job that failed and one never seen ending are both simply absent
    // from the set.
    for (const std::int64_t id : copy.jobIds)
        if (!succeededJobs.count(id))
            return FolderCopyResult::Failed;
    return FolderCopyResult::Good;
}

CopyMarks marksAfterRun(CopyMarks marks, const std::vector<FolderCopy>& copies,
                        const std::set<std::int64_t>& succeededJobs, const QDateTime& runStart) {
    // The names are collected before the marks are erased, because the loop over the copies still
    // has to know which folders had a mark ahead.
    std::set<QString> ahead;
    for (const auto& [folder, mark] : marks)
        if (!trustedMark(mark, runStart))
            ahead.insert(folder);
    std::erase_if(marks, [&ahead](const auto& entry) { return ahead.count(entry.first) > 0; });
    for (const FolderCopy& copy : copies) {
        const FolderCopyResult result = folderCopyResult(copy, succeededJobs);
        // The whole folder was sent after a mark ahead; what a copy that was not good left on
        // the account is not known.
        if (ahead.count(copy.folder) && result != FolderCopyResult::Good)
            continue;
        // Looked up after the erasure, so a folder whose mark was ahead starts from nothing and a
        // good copy gives it this run's time.
        const auto kept = marks.find(copy.folder);
        const std::optional<QDateTime> mark = nextCopyMark(
            kept == marks.end() ? std::nullopt : std::optional(kept->second), copy.started, result);
        if (mark)
            marks[copy.folder] = *mark;
    }
    return marks;
}

std::optional<QDateTime> trustedMark(const std::optional<QDateTime>& mark,
                                     const QDateTime& runStart) {
    // A mark equal to the run's start is still accepted; no mark at all also gives nothing.
    if (mark && *mark > runStart)
        return std::nullopt;
    return mark;
}

// A mark of 10:00:00 gives 09:59:00.
QDateTime changesSince(const QDateTime& mark) {
    return mark.addSecs(-marginSeconds);
}

CopyMarks readCopyMarks(const QString& path, QString* problem) {
    QFile file(path);
    // A missing file is the normal first state, so `problem` is left untouched; the failures below
    // write to it, so it must not be null.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QStringLiteral("no es una lista de carpetas");
        return {};
    }
    CopyMarks marks;
    const QJsonObject folders = document.object();
    for (auto entry = folders.begin(); entry != folders.end(); ++entry) {
        const QDateTime time = QDateTime::fromString(entry.value().toString(), Qt::ISODateWithMs);
        // Returning the folders read so far would mix known and lost marks, so one bad date
        // discards them all.
        if (!time.isValid()) {
            *problem = QStringLiteral("la fecha de %1 no se entiende").arg(entry.key());
            return {};
        }
        marks[entry.key()] = time;
    }
    return marks;
}

bool writeCopyMarks(const QString& path, const CopyMarks& marks, QString* errorText) {
    QJsonObject folders;
    // UTC text carries its own zone mark, so the same instant is read back after a change of time
    // zone or daylight saving.
    for (const auto& [folder, time] : marks)
        folders.insert(folder, time.toUTC().toString(Qt::ISODateWithMs));
    return replaceFileAtomically(path, QJsonDocument(folders).toJson(QJsonDocument::Indented),
                                 errorText, FileAccess::OwnerOnly);
}
