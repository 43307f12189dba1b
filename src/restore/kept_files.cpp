#include "restore/kept_files.h"

#include "common/errors.h"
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

// The bytes the backup keeps of a local file: its contents, or a link's target.
std::optional<QByteArray> localBytes(const QString& path, bool isLink) {
    if (isLink) {
        std::error_code error;
        const fs::path target = fs::read_symlink(QFile::encodeName(path).toStdString(), error);
        return error ? std::nullopt : std::optional(QByteArray::fromStdString(target.native()));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Fetches one account file into `folder` and returns its bytes; nothing when that failed.
std::optional<QByteArray> fetch(const TRcloneRC& rclone, const QString& accountPath,
                                const QString& folder, const Pause& pause) {
    const RestoreItem file{accountPath, false};
    const RcCall call = fetchCall(file, folder);
    const auto reply = parseReply(rclone.rcVerbatim(call.method, call.body));
    const std::int64_t jobId = jsonToInt64(memberValue(reply, QStringLiteral("jobid")));
    std::optional<RestoreResult> result;
    while (!(result = restoreJobResult(rclone, jobId)))
        pause();
    const QString path = folder + u'/' + itemName(accountPath);
    QFile fetched(path);
    std::optional<QByteArray> bytes;
    if (result->success && fetched.open(QIODevice::ReadOnly))
        bytes = fetched.readAll();
    fetched.close();
    QFile::remove(path);
    return bytes;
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
    // The restore only skips a file of the same kind: a link over a link, a file over a file.
    if (!local.exists || local.isLink != accountIsLink)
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
            const LocalFile local = localFile(localPath);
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
                const auto fetched = fetch(rclone, entry.path, fetchFolder->path(), pause);
                const auto own = localBytes(localPath, isLink);
                if (!fetched || !own) {
                    ++kept.notCompared;
                    continue;
                }
                comparison = *fetched == *own ? Comparison::Same : Comparison::Differs;
            }
            if (comparison != Comparison::Differs)
                continue;
            if (kept.count++ < namedFiles)
                kept.names << localName;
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
