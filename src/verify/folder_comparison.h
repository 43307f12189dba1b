#pragma once

// The comparison of a backed-up folder with its copy on the account, from the two listings,
// without the daemon: what is missing, what differs in size, what changed locally since the
// last good run (pending, not a fault), and what is left to compare byte by byte.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One file of a listing, by its path below the listed folder.
struct ListedFile {
    QString path;
    std::int64_t size = 0;
    QDateTime modified;
};

enum class DifferenceKind { Missing, Size, Content };

// A file of a backed-up folder whose copy on the account is not what the folder holds.
struct FileDifference {
    QString folder; // as in the folder list
    QString path;   // below the folder
    DifferenceKind kind = DifferenceKind::Missing;
    // Why, when the folder holds no regular file by that name any more ("es un enlace"): told
    // to the user, not kept in the list of files to send again.
    QString reason{};

    // The same file, found different in the same way.
    friend bool operator==(const FileDifference& a, const FileDifference& b) {
        return a.folder == b.folder && a.path == b.path && a.kind == b.kind;
    }
};

// The user's word for a kind of difference: "falta en la cuenta", "tamaño distinto",
// "contenido distinto".
QString differenceKindText(DifferenceKind kind);

struct FolderComparison {
    std::vector<FileDifference> differences; // missing and different in size, by path
    std::vector<QString> pending;            // changed locally since `changedSince`, by path
    std::vector<ListedFile> sameSize;        // local files whose copy has their size
};

// Compares the local listing of `folder` with the account's listing of its copy. A local file
// changed at or after `changedSince` (the start of the last run without errors) is pending:
// that run may not have seen it. Without such a run every file counts. Files only on the
// account are not looked at: copies never delete.
FolderComparison compareFolder(const QString& folder, const std::vector<ListedFile>& local,
                               const std::vector<ListedFile>& account,
                               const std::optional<QDateTime>& changedSince);
