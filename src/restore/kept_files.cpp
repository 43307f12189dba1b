#include "restore/kept_files.h"

#include "common/errors.h"
#include "platform/compared_file.h"
#include "platform/system_info.h"
#include "rc/json_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// How many names the end line gives, and how much a restore fetches to compare at most.
constexpr int namedFiles = 5;
constexpr int comparedFilesLimit = 50;
constexpr std::int64_t comparedBytesLimit = 64 * 1000 * 1000;
// The account's copy must have been written this long after the local file's last change
// for the two to count as equal without a look at the bytes (clocks of two machines).
constexpr qint64 clockMarginSeconds = 60;

const QString linkSuffix = QStringLiteral(".rclonelink");

// A link's counterpart, or what a file that cannot be opened is, as lstat sees it.
LocalFile localFile(const QString& path) {
    LocalFile local;
    std::error_code error;
    const fs::path where(QFile::encodeName(path).toStdString());
    const fs::file_status status = fs::symlink_status(where, error);
    if (error || !fs::exists(status))
        return local;
    if (fs::is_symlink(status)) {
        const fs::path target = fs::read_symlink(where, error);
        if (error)
            return local;
        local.exists = local.isLink = true;
        local.size = static_cast<std::int64_t>(target.native().size());
        return local;
    }
    if (!fs::is_regular_file(status))
        return local;
    const QFileInfo info(path);
    local.exists = true;
    local.size = info.size();
    local.modified = info.lastModified();
    return local;
}

// A file's counterpart as it was opened: what is compared is what was looked at, whatever is
// put in its place meanwhile.
LocalFile openedFile(const ComparedFile& opened, const QString& path) {
    switch (opened.kind()) {
    case ComparedFile::Kind::Regular:
        return {true, false, opened.size(), opened.modified()};
    case ComparedFile::Kind::Special:
        return {true, false, 0, {}, opened.problem()};
    case ComparedFile::Kind::Link:
    case ComparedFile::Kind::Unreadable:
        break;
    }
    return localFile(path);
}

// Fetches one account file into `folder`: its path there, or nothing when that failed.
std::optional<QString> fetch(const TRcloneRC& rclone, const QString& accountPath,
                             const QString& folder, const Pause& pause) {
    const RestoreItem file{accountPath, false};
    const RcCall call = fetchCall(file, folder);
    const auto reply = parseReply(rclone.rcVerbatim(call.method, call.body));
    const std::int64_t jobId = jsonToInt64(memberValue(reply, QStringLiteral("jobid")));
    std::optional<RestoreResult> result;
    while (!(result = restoreJobResult(rclone, jobId)))
        pause();
    const QString path = folder + u'/' + itemName(accountPath);
    if (result->success)
        return path;
    QFile::remove(path);
    return std::nullopt;
}

// Whether the local side holds what the fetched copy of `size` bytes does: the opened file's
// bytes, or else the link's target. Nothing when either could not be read.
std::optional<bool> sameAsFetched(const QString& fetchedPath, std::int64_t size,
                                  const QString& localPath, ComparedFile* opened) {
    ComparedFile fetched(fetchedPath);
    if (opened)
        return sameBytes(*opened, fetched, size);
    std::error_code error;
    const fs::path target = fs::read_symlink(QFile::encodeName(localPath).toStdString(), error);
    const std::optional<QByteArray> stored = fetched.read(size + 1);
    if (error || !stored)
        return std::nullopt;
    return *stored == QByteArray::fromStdString(target.native());
}

// The account's files of the item, each with its path from the item's top.
std::vector<std::pair<QString, AccountEntry>> accountFiles(const TRcloneRC& rclone,
                                                           const RestoreItem& item) {
    std::vector<std::pair<QString, AccountEntry>> files;
    if (!item.isFolder) {
        for (AccountEntry& entry :
             listAccountFolder(rclone, accountParentOf(item.accountPath), false))
            if (entry.path == item.accountPath && !entry.isFolder)
                files.emplace_back(entry.name, std::move(entry));
        return files;
    }
    for (AccountEntry& entry : listAccountFolder(rclone, item.accountPath, true))
        if (!entry.isFolder)
            files.emplace_back(entry.path.mid(item.accountPath.size() + 1), std::move(entry));
    // The names come in the order the account lists them; the user reads them sorted.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}

} // namespace

Comparison compareWithAccount(std::int64_t accountSize, const QDateTime& accountModified,
                              bool accountIsLink, const LocalFile& local, bool backedUpFolder) {
    if (!local.exists)
        return Comparison::NotThere;
    // The restore leaves a pipe, socket, device or folder where a file was; a link replaces it.
    if (!local.notAFile.isEmpty())
        return accountIsLink ? Comparison::NotThere : Comparison::Differs;
    // Otherwise it only skips a file of the same kind: a link over a link, a file over a file.
    if (local.isLink != accountIsLink)
        return Comparison::NotThere;
    if (local.size != accountSize)
        return Comparison::Differs;
    // Elsewhere a file of the same size may be another one with an older time.
    if (backedUpFolder && !accountIsLink && local.modified.isValid() && accountModified.isValid() &&
        local.modified.secsTo(accountModified) > clockMarginSeconds)
        return Comparison::Same;
    return Comparison::CompareBytes;
}

QString keptFilesText(const KeptFiles& kept) {
    QStringList parts;
    if (!kept.problem.isEmpty())
        parts << QStringLiteral("No se pudo comparar lo que ya existía con la copia: ") +
                     kept.problem + u'.';
    if (kept.count > 0) {
        QString names = kept.names.join(QStringLiteral(", "));
        if (kept.count > kept.names.size())
            names += QStringLiteral(" y %1 más").arg(kept.count - kept.names.size());
        parts << (kept.count == 1
                      ? QStringLiteral("Quedó sin restaurar 1 archivo que ya existía y es "
                                       "distinto de la copia: %1.")
                      : QStringLiteral("Quedaron sin restaurar %1 archivos que ya existían y son "
                                       "distintos de la copia: %2.")
                            .arg(kept.count))
                     .arg(names);
    }
    if (kept.notCompared > 0)
        parts << QStringLiteral("%1 archivos existentes del mismo tamaño que la copia no se "
                                "pudieron comparar (se comparan a lo sumo %2, %3 MB).")
                     .arg(kept.notCompared)
                     .arg(comparedFilesLimit)
                     .arg(comparedBytesLimit / 1000000);
    return parts.join(u' ');
}

bool isBackedUpPlace(const RestoreItem& item, const QString& destination, const QString& equipo) {
    return computerOf(item.accountPath) == equipo &&
           QDir::cleanPath(destination) == localPathOf(item.accountPath);
}

KeptFiles findKeptFiles(const TRcloneRC& rclone, const RestoreItem& item,
                        const QString& destination, bool backedUpFolder, const Pause& pause) {
    KeptFiles kept;
    try {
        std::optional<QTemporaryDir> fetchFolder; // made at the first fetch, 0700
        int compared = 0;
        std::int64_t comparedBytes = 0;
        for (const auto& [relative, entry] : accountFiles(rclone, item)) {
            const bool isLink = relative.endsWith(linkSuffix);
            const QString localName = isLink ? relative.chopped(linkSuffix.size()) : relative;
            const QString localPath = item.isFolder
                                          ? destination + u'/' + localName
                                          : QFileInfo(destination).path() + u'/' + localName;
            // A link is compared as a link; a file is opened once, and held open to its end.
            std::optional<ComparedFile> opened;
            if (!isLink)
                opened.emplace(localPath);
            const LocalFile local = opened ? openedFile(*opened, localPath) : localFile(localPath);
            Comparison comparison =
                compareWithAccount(entry.size, entry.modified, isLink, local, backedUpFolder);
            if (comparison == Comparison::CompareBytes) {
                if (compared >= comparedFilesLimit ||
                    comparedBytes + entry.size > comparedBytesLimit) {
                    ++kept.notCompared;
                    continue;
                }
                if (!fetchFolder) {
                    fetchFolder.emplace(
                        QDir(tempFolder()).filePath(QStringLiteral("quorvane-comparar-XXXXXX")));
                    if (!fetchFolder->isValid())
                        throw AppError(QStringLiteral("no se puede crear una carpeta temporal"));
                }
                ++compared;
                comparedBytes += entry.size;
                const std::optional<QString> fetched =
                    fetch(rclone, entry.path, fetchFolder->path(), pause);
                std::optional<bool> same;
                if (fetched) {
                    same =
                        sameAsFetched(*fetched, entry.size, localPath, opened ? &*opened : nullptr);
                    QFile::remove(*fetched);
                }
                if (!same) {
                    ++kept.notCompared;
                    continue;
                }
                comparison = *same ? Comparison::Same : Comparison::Differs;
            }
            if (comparison != Comparison::Differs)
                continue;
            if (kept.count++ < namedFiles)
                kept.names << (local.notAFile.isEmpty()
                                   ? localName
                                   : QStringLiteral("%1 (%2)").arg(localName, local.notAFile));
        }
    } catch (const AppError& error) {
        kept.problem = error.message();
    }
    return kept;
}

QString keptFilesAt(const TRcloneRC& rclone, const RestoreItem& item, const QString& destination,
                    const QString& equipo, const Pause& pause) {
    return keptFilesText(findKeptFiles(rclone, item, destination,
                                       isBackedUpPlace(item, destination, equipo), pause));
}
