/*
 * Sorts the files of a local listing by looking each one up in the account's listing: a
 * difference, pending, or the same size and still to be compared by content. No file is opened, so
 * DifferenceKind::Content is never produced here; verification.cpp adds it after reading bytes.
 */
#include "verify/folder_comparison.h"

#include <QHash>
#include <algorithm>

QString differenceKindText(DifferenceKind kind) {
    switch (kind) {
    case DifferenceKind::Missing:
        return QStringLiteral("falta en la cuenta");
    case DifferenceKind::Size:
        return QStringLiteral("tamaño distinto");
    case DifferenceKind::Content:
        return QStringLiteral("contenido distinto");
    }
    return {};
}

FolderComparison compareFolder(const QString& folder, const std::vector<ListedFile>& local,
                               const std::vector<ListedFile>& account,
                               const std::optional<QDateTime>& changedSince) {
    QHash<QString, std::int64_t> accountSizes;
    for (const ListedFile& file : account)
        accountSizes.insert(file.path, file.size);

    FolderComparison comparison;
    for (const ListedFile& file : local) {
        // Pending is decided before the lookup, so a recent file is not reported even when its
        // copy is missing. The bound is inclusive, and a file without a valid time goes on to be
        // compared.
        if (changedSince && file.modified.isValid() && file.modified >= *changedSince) {
            comparison.pending.push_back(file.path);
            continue;
        }
        const auto copy = accountSizes.constFind(file.path);
        if (copy == accountSizes.constEnd())
            comparison.differences.push_back({folder, file.path, DifferenceKind::Missing});
        else if (*copy != file.size)
            comparison.differences.push_back({folder, file.path, DifferenceKind::Size});
        else
            comparison.sameSize.push_back(file);
    }
    std::sort(comparison.differences.begin(), comparison.differences.end(),
              [](const FileDifference& a, const FileDifference& b) { return a.path < b.path; });
    std::sort(comparison.pending.begin(), comparison.pending.end());
    return comparison;
}
