/*
 * Brings an item of the account back as it stood at a past moment. What was there is read from the
 * newest run record that is not later than the moment; when no such record covers the item, it is
 * worked out from file times and version folders instead. Both ways hand a planning function to
 * one shared routine, which lists the current files, gets the plan, makes the folders and runs one
 * copy call per source folder. Files are matched by their path below the item's place, so that a
 * current copy and its versions meet under one name. What the destination already holds is left
 * alone and reported.
 */
#include "restore/restore_as_of.h"

#include "backup/launch_request.h"
#include "backup/run_manifest.h"
#include "backup/version_area.h"
#include "rc/json_string.h"
#include "restore/restore_job.h"
#include "restore/version_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

const QString linkSuffix = QStringLiteral(".rclonelink");

// Names shown of the files left alone; the rest are counted.
constexpr int namedKeptFiles = 10;

// The path must lie inside the folder, as nothing here checks it: "pc/docs" and "pc/docs/a/b.txt"
// give "a/b.txt". The extra 1 skips the slash, which an empty folder does not have.
QString below(const QString& folder, const QString& path) {
    return folder.isEmpty() ? path : path.mid(folder.size() + 1);
}

// The folder whose files the item's restore takes: the item itself, or a file's folder.
QString placeOf(const RestoreItem& item) {
    return item.isFolder ? item.accountPath : accountParentOf(item.accountPath);
}

// The entries of an account folder; none when it does not exist.
std::vector<AccountEntry> entriesIfThere(const TRcloneRC& rclone, const QString& folder,
                                         bool recursive = false) {
    try {
        return listAccountFolder(rclone, folder, recursive);
    } catch (const RestoreError& error) {
        // Only this status is read as a folder that does not exist. Other failures go on to the
        // caller, or a listing that broke off would pass for an empty folder and files would
        // silently be left out.
        if (error.status != ExitStatus::NothingToDo)
            throw;
    }
    return {};
}

// The files of `folder` that belong to the item; none when the folder does not exist.
std::vector<AccountEntry> itemFiles(const TRcloneRC& rclone, const RestoreItem& item,
                                    const QString& folder) {
    // A folder item needs its whole tree, while for a single file one level of its parent is
    // enough.
    std::vector<AccountEntry> entries = entriesIfThere(rclone, folder, item.isFolder);
    std::erase_if(entries, [&](const AccountEntry& entry) {
        return entry.isFolder || (!item.isFolder && entry.name != itemName(item.accountPath));
    });
    return entries;
}

// The item's place in every version folder saved after the moment (the others hold older
// contents only).
std::vector<PlaceListing> versionPlaces(const TRcloneRC& rclone, const RestoreItem& item,
                                        const QDateTime& moment) {
    const QString computer = computerOf(item.accountPath);
    const QString area = versionAreaPath(computer);
    // Drops the first part of the path, the computer, because the version area already belongs to
    // it: "pc/home/docs" is looked up as "home/docs" inside each version folder. A place that is
    // the computer itself gives an empty text, and then no slash is added below.
    const QString inComputer = placeOf(item).section(u'/', 1);
    std::vector<PlaceListing> places;
    for (const AccountEntry& folder : entriesIfThere(rclone, area)) {
        const std::optional<QDateTime> saved = versionFolderTime(folder.name);
        // Run records lie in the same area, so whatever is not a folder with a readable time in
        // its name is skipped. A folder saved exactly at the moment is left out too: only later
        // ones count.
        if (!folder.isFolder || !saved || *saved <= moment)
            continue;
        PlaceListing place;
        place.accountFolder =
            area + u'/' + folder.name + (inComputer.isEmpty() ? QString() : u'/' + inComputer);
        place.saved = *saved;
        place.files = itemFiles(rclone, item, place.accountFolder);
        places.push_back(place);
    }
    return places;
}

// Whether the destination holds something at a path below it, a link included.
bool existsBelow(const QString& destination, QString path) {
    // The account's name for a link carries a suffix that the link on disk does not have.
    if (path.endsWith(linkSuffix))
        path.chop(linkSuffix.size());
    const QFileInfo info(destination + u'/' + path);
    // exists() follows a link and is false when its target is gone, so a broken link has to be
    // asked for separately.
    return info.exists() || info.isSymLink();
}

// Meant for a list with at least one name. With 12 names it shows 10 and adds " y 2 más".
QString keptText(const QStringList& kept) {
    QStringList names = kept.mid(0, namedKeptFiles);
    QString text = names.join(QStringLiteral(", "));
    if (kept.size() > names.size())
        text += QStringLiteral(" y %1 más").arg(kept.size() - names.size());
    return QStringLiteral("Quedaron sin restaurar %1 archivos que ya existían: %2.")
        .arg(kept.size())
        .arg(text);
}

// One copy call of a source's files into the destination, waited for to its end.
RestoreResult copySource(const TRcloneRC& rclone, const DatedSource& source,
                         const QString& destination, const LineSink& lines, const Pause& pause) {
    QTemporaryDir listFolder; // private to the user; the daemon reads the list at the call
    QFile list(listFolder.filePath(QStringLiteral("archivos.txt")));
    if (!listFolder.isValid() || !list.open(QIODevice::WriteOnly))
        throw RestoreError(QStringLiteral("No se pudo preparar la lista de archivos a restaurar."),
                           ExitStatus::OtherFailure);
    list.write((source.files.join(u'\n') + u'\n').toUtf8());
    // Closing writes out what is still buffered; the daemon opens the file by its name and would
    // otherwise find it short or empty.
    list.close();
    // The list is given as raw, so rclone takes each line as it stands, even a name that starts
    // with "#" or has blanks at its ends. IgnoreExisting keeps the promise not to overwrite for
    // files that appear between the plan's look at the destination and the copy. The call is
    // asynchronous and gives a job to wait for.
    const QString body = QStringLiteral("{\"srcFs\":") +
                         jsonString(accountRemote + source.accountFolder) +
                         QStringLiteral(",\"dstFs\":") + jsonString(localFolderFs(destination)) +
                         QStringLiteral(",\"_async\":true,\"_config\":{\"IgnoreExisting\":true},"
                                        "\"_filter\":{\"ExcludeRule\":[],\"FilesFromRaw\":[") +
                         jsonString(list.fileName()) + QStringLiteral("]}}");
    const std::int64_t jobId = startRestoreCall(rclone, {QStringLiteral("sync/copy"), body});
    return waitForRestore(rclone, jobId, lines, pause);
}

// The newest run record at or before the moment that holds the item: the item's entries, each
// path below the item's place, and when the copy it describes was made.
struct RecordedItem {
    // Also the limit for the version folders: those saved after this time are searched for the
    // recorded contents.
    QDateTime copied;
    std::vector<ScannedEntry> entries;
};

} // namespace

// Chooses by the times in the record names alone and fetches just the one chosen. Nothing is
// returned when no record is old enough, which lets the caller fall back to file times.
std::optional<RunManifest> recordAsOf(const TRcloneRC& rclone, const QString& equipo,
                                      const QDateTime& moment, const Pause& pause) {
    const QString area = versionAreaPath(equipo);
    std::optional<QDateTime> newest;
    QString name;
    for (const AccountEntry& file : entriesIfThere(rclone, area)) {
        const std::optional<QDateTime> time = manifestTime(file.name);
        // A record made exactly at the moment counts. With records of the 1st, 5th and 9th and a
        // moment on the 7th, the 5th is taken.
        if (!file.isFolder && time && *time <= moment && (!newest || *time > *newest)) {
            newest = time;
            name = file.name;
        }
    }
    if (!newest)
        return std::nullopt;
    QTemporaryDir folder; // private to the user
    const RestoreResult fetched = waitForRestore(
        rclone, startRestoreCall(rclone, fetchCall({area + u'/' + name, false}, folder.path())),
        [](const QString&) {}, pause);
    QFile file(folder.filePath(name));
    QString problem = fetched.error;
    if (fetched.success && file.open(QIODevice::ReadOnly))
        if (std::optional<RunManifest> manifest = parseManifest(file.readAll(), &problem))
            return manifest;
    // A record that exists but cannot be read is an error, not an absent record: returning nothing
    // would quietly switch the restore to the less exact way.
    throw RestoreError(
        QStringLiteral("No se pudo leer la lista del contenido %1: %2").arg(name, problem),
        ExitStatus::JobErrors);
}

// Rebuilds one level of a folder from the record without asking the account. Nothing is returned
// when no recorded folder lies at, above or below the path; a covered path without children gives
// an empty list instead.
std::optional<std::vector<AccountEntry>> recordedListing(const RunManifest& record,
                                                         const QString& accountPath) {
    const QString computer = computerOf(accountPath);
    std::map<QString, AccountEntry> children; // by name, once each
    bool covered = false;
    for (const FolderRecord& folder : record.folders) {
        const QString top = accountPathOf(computer, folder.folder);
        if (top.startsWith(accountPath + u'/')) {
            // A folder on the way to a backed-up one.
            const QString name = top.mid(accountPath.size() + 1).section(u'/', 0, 0);
            // For "pc/home" and a recorded folder at "pc/home/ana/docs" this adds the folder
            // "ana". A second recorded folder below "ana" writes the same key, so it is still
            // listed once. The record has no size or time for such a folder.
            children[name] = {accountPath + u'/' + name, name, -1, {}, true};
            covered = true;
            continue;
        }
        // The slash matters: without it "pc/docs2" would count as lying inside "pc/docs".
        if (accountPath != top && !accountPath.startsWith(top + u'/'))
            continue;
        covered = true;
        const QString sub = accountPath == top ? QString() : accountPath.mid(top.size() + 1);
        for (const ScannedEntry& entry : folder.entries) {
            const QString parent =
                entry.path.contains(u'/') ? entry.path.section(u'/', 0, -2) : QString();
            // Keeps direct children only. With sub "a", the entry "a/b.txt" has parent "a" and is
            // listed, while "a/b/c.txt" has parent "a/b" and is not.
            if (parent != sub)
                continue;
            const QString name = entry.path.section(u'/', -1);
            const bool isFolder = entry.kind == ScannedEntry::Kind::Folder;
            children[name] = {top + u'/' + entry.path, name, isFolder ? -1 : entry.size,
                              entry.modified, isFolder};
        }
    }
    if (!covered)
        return std::nullopt;
    std::vector<AccountEntry> listing;
    for (auto& [name, entry] : children)
        listing.push_back(std::move(entry));
    return listing;
}

namespace {

// Uses the first recorded folder that is the item or contains it. An item above the recorded
// folders finds none and gets nothing. An item that is covered but was not there gets a result
// without entries, which means that the record knows it was absent.
std::optional<RecordedItem> recordedItem(const RunManifest& manifest, const RestoreItem& item) {
    const QString computer = computerOf(item.accountPath);
    for (const FolderRecord& record : manifest.folders) {
        const QString top = accountPathOf(computer, record.folder);
        if (item.accountPath != top && !item.accountPath.startsWith(top + u'/'))
            continue;
        // When the item is the recorded folder itself, the position lies past the end and mid()
        // gives an empty text, which below stands for the whole record.
        const QString sub = item.accountPath.mid(top.size() + 1);
        const QString placeSub = item.isFolder ? sub : accountParentOf(sub);
        RecordedItem recorded{record.copied, {}};
        for (ScannedEntry entry : record.entries) {
            const bool inItem = item.isFolder ? sub.isEmpty() || entry.path.startsWith(sub + u'/')
                                              : entry.path == sub;
            if (!inItem)
                continue;
            // Makes the path relative to the item's place, as the account listings are matched:
            // for the file "a/b.txt" the place is "a" and the entry becomes "b.txt".
            if (!placeSub.isEmpty())
                entry.path = entry.path.mid(placeSub.size() + 1);
            recorded.entries.push_back(std::move(entry));
        }
        return recorded;
    }
    return std::nullopt;
}

} // namespace

// Expects only versions saved after the record's copy was made; an older one would win over the
// right contents in the order used below.
DatedRestorePlan
planRecordedRestore(const std::vector<ScannedEntry>& entries, const PlaceListing& current,
                    const std::vector<PlaceListing>& versions,
                    const std::function<bool(const QString&)>& existsAtDestination) {
    struct Copy {
        QString folder;
        std::int64_t size;
    };
    // Each name's copy: the one moved aside by the earliest later run, else the current one.
    std::map<QString, Copy> chosen;
    // A later call replaces what an earlier one chose for the same name, so the order of the calls
    // decides which copy wins.
    const auto take = [&](const PlaceListing& place) {
        for (const AccountEntry& file : place.files)
            chosen[below(place.accountFolder, file.path)] = {place.accountFolder, file.size};
    };
    take(current);
    std::vector<const PlaceListing*> newestFirst;
    for (const PlaceListing& place : versions)
        newestFirst.push_back(&place);
    // Going from newest to oldest leaves the oldest version standing. For a record of Monday and
    // versions saved on Wednesday and Friday, the order is current, Friday, Wednesday: Wednesday's
    // copy was the first moved aside, so it is what stood on Monday.
    std::sort(newestFirst.begin(), newestFirst.end(),
              [](const PlaceListing* a, const PlaceListing* b) { return a->saved > b->saved; });
    for (const PlaceListing* place : newestFirst)
        take(*place);
    DatedRestorePlan plan;
    std::map<QString, QStringList> bySource;
    for (const ScannedEntry& entry : entries) {
        if (entry.kind == ScannedEntry::Kind::Folder) {
            // Folders are kept apart because copying files alone would not bring back an empty
            // one.
            plan.folders << entry.path;
            continue;
        }
        const QString name = listedName(entry);
        const auto copy = chosen.find(name);
        // A copy of another size is not the recorded content, so the file is reported as missing
        // instead of being restored with other contents. This comes before the look at the
        // destination, so such a file counts as missing even if something exists there.
        if (copy == chosen.end() || copy->second.size != entry.size) {
            plan.missing << entry.path;
            continue;
        }
        if (existsAtDestination(name)) {
            plan.kept << name;
            continue;
        }
        // Grouped by source folder because one copy call has a single source.
        bySource[copy->second.folder] << name;
        ++plan.files;
    }
    for (const auto& [folder, paths] : bySource)
        plan.sources.push_back({folder, paths});
    return plan;
}

// Works without a record, so it can only judge by times: a current copy is offered with its
// modification time, a version with the time it was saved. Folders and missing files stay empty in
// this plan, since nothing tells what should have been there.
DatedRestorePlan planRestoreAsOf(const PlaceListing& current,
                                 const std::vector<PlaceListing>& versions, const QDateTime& moment,
                                 const std::function<bool(const QString&)>& existsAtDestination) {
    struct Copies {
        std::optional<FileCopy> current;
        std::vector<FileCopy> versions;
    };
    std::map<QString, Copies> files;     // by the path below the place, in order
    std::map<QString, QString> folderOf; // a copy's account path: the folder it comes from
    for (const AccountEntry& file : current.files) {
        files[below(current.accountFolder, file.path)].current = FileCopy{file.path, file.modified};
        folderOf[file.path] = current.accountFolder;
    }
    for (const PlaceListing& place : versions)
        for (const AccountEntry& file : place.files) {
            files[below(place.accountFolder, file.path)].versions.push_back(
                {file.path, place.saved});
            // Keyed by the full account path, which differs between places even for the same file,
            // so the chosen copy leads back to its source folder.
            folderOf[file.path] = place.accountFolder;
        }
    DatedRestorePlan plan;
    std::map<QString, QStringList> bySource;
    for (const auto& [path, copies] : files) {
        const std::optional<QString> chosen = copyAsOf(copies.current, copies.versions, moment);
        if (!chosen)
            continue;
        if (existsAtDestination(path)) {
            plan.kept << path;
            continue;
        }
        bySource[folderOf[*chosen]] << path;
        ++plan.files;
    }
    for (const auto& [folder, paths] : bySource)
        plan.sources.push_back({folder, paths});
    return plan;
}

namespace {

// Lists what the account holds of the item now, plans with `choose`, and copies.
DatedRestoreResult restorePlanned(
    const TRcloneRC& rclone, const RestoreItem& item, const QString& target,
    const QDateTime& moment, const LineSink& lines, const Pause& pause,
    const std::function<DatedRestorePlan(
        const PlaceListing& current, const std::function<bool(const QString&)>& exists)>& choose) {
    PlaceListing current{placeOf(item), {}, itemFiles(rclone, item, placeOf(item))};
    // A computer's own folder holds its version area, which is no file of that computer.
    std::erase_if(current.files,
                  [](const AccountEntry& entry) { return isInVersionArea(entry.path); });
    const QString destination =
        item.isFolder ? restoreDestination(item, target) : QDir::cleanPath(target);
    // The plan is made before the destination is prepared, so an item with nothing to restore ends
    // in the error below without anything having been created.
    const DatedRestorePlan plan =
        choose(current, [&](const QString& path) { return existsBelow(destination, path); });
    // A plan with only kept or missing files goes on, because the user still has to be told about
    // them.
    if (plan.files == 0 && plan.kept.isEmpty() && plan.folders.isEmpty() && plan.missing.isEmpty())
        throw RestoreError(
            QStringLiteral("%1 no tenía archivos el %2.").arg(item.accountPath, momentText(moment)),
            ExitStatus::NothingToDo);
    prepareDestination(item, target);
    lines(restoringLine(item.accountPath) + QStringLiteral(" como estaba el ") +
          momentText(moment) + QStringLiteral(" en ") + destination);
    for (const QString& folder : plan.folders)
        QDir(destination).mkpath(folder);
    DatedRestoreResult result{{true, {}}, plan.kept.isEmpty() ? QString() : keptText(plan.kept)};
    for (const DatedSource& source : plan.sources) {
        // A failed source does not stop the others; the first failure is the one reported.
        const RestoreResult copied = copySource(rclone, source, destination, lines, pause);
        if (!copied.success && result.copies.success)
            result.copies = copied;
    }
    // Missing files turn a restore whose copies all succeeded into a failure, but do not hide an
    // earlier copy error.
    if (!plan.missing.isEmpty() && result.copies.success)
        result.copies = {false,
                         QStringLiteral("la cuenta ya no tiene la copia de ese momento de "
                                        "%1 archivos: %2")
                             .arg(plan.missing.size())
                             .arg(plan.missing.mid(0, namedKeptFiles).join(QStringLiteral(", ")))};
    return result;
}

} // namespace

std::optional<DatedRestoreResult> restoreAsRecorded(const TRcloneRC& rclone,
                                                    const RestoreItem& item, const QString& target,
                                                    const QDateTime& moment, const LineSink& lines,
                                                    const Pause& pause) {
    const std::optional<RunManifest> record =
        recordAsOf(rclone, computerOf(item.accountPath), moment, pause);
    const std::optional<RecordedItem> recorded =
        record ? recordedItem(*record, item) : std::nullopt;
    if (!recorded)
        return std::nullopt;
    return restorePlanned(rclone, item, target, moment, lines, pause,
                          [&](const PlaceListing& current, const auto& exists) {
                              // The versions are counted from the record's copy, not from the
                              // moment asked for. With a record of Monday and a moment on
                              // Wednesday, a file set aside on Tuesday still holds what the record
                              // lists.
                              return planRecordedRestore(
                                  recorded->entries, current,
                                  versionPlaces(rclone, item, recorded->copied), exists);
                          });
}

DatedRestoreResult restoreAsOf(const TRcloneRC& rclone, const RestoreItem& item,
                               const QString& target, const QDateTime& moment,
                               const LineSink& lines, const Pause& pause) {
    // Nothing here means no usable record; errors, also that of an unreadable record, pass through
    // and do not reach the fallback.
    if (std::optional<DatedRestoreResult> recorded =
            restoreAsRecorded(rclone, item, target, moment, lines, pause))
        return *recorded;
    lines(QStringLiteral("Las copias de antes de %1 no guardan la lista de su contenido: "
                         "puede volver algún archivo que ya no estaba o faltar alguno.")
              .arg(momentText(moment)));
    return restorePlanned(rclone, item, target, moment, lines, pause,
                          [&](const PlaceListing& current, const auto& exists) {
                              // With no record, the moment itself is the limit for the version
                              // folders.
                              return planRestoreAsOf(current, versionPlaces(rclone, item, moment),
                                                     moment, exists);
                          });
}

ExitStatus restoreFolderAsOf(const TRcloneRC& rclone, const QString& equipo,
                             const QString& localFolder, const QString& target,
                             const QString& momentText, const LineSink& lines, const Pause& pause) {
    return reportedRestore(lines, [&] {
        // In this function momentText is the user's text and hides the function of that name used
        // above. The date is checked first, so a bad one ends the restore before the account is
        // asked for anything.
        const std::optional<QDateTime> moment = parseRestoreMoment(momentText);
        if (!moment)
            throw RestoreError(QStringLiteral("La fecha «%1» no es válida: escríbala como "
                                              "AAAA-MM-DD o \"AAAA-MM-DD HH:MM\".")
                                   .arg(momentText),
                               ExitStatus::OtherFailure);
        const FolderRestore restore = checkedFolderRestore(rclone, equipo, localFolder, target);
        const DatedRestoreResult result =
            restoreAsOf(rclone, restore.item, restore.target, *moment, lines, pause);
        return restoreEnd(lines, result.copies, restoreDestination(restore.item, restore.target),
                          result.kept);
    });
}
