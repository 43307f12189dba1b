/*
 * Turns the contents of the backed-up folders into compact JSON and back, and carries records from
 * one run to the next. manifestAfterRun joins the fresh folder records with the last manifest's,
 * manifestText and writeManifestFile store the result, and parseManifest reads it again, refusing
 * the whole text if one part is wrong. Each helper that writes a value has a partner that reads
 * it, so the two must change together.
 */
#include "backup/run_manifest.h"

#include "backup/version_area.h"
#include "platform/atomic_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString suffix = QStringLiteral(".contenido.json");

QString kindText(ScannedEntry::Kind kind) {
    switch (kind) {
    case ScannedEntry::Kind::Link:
        return QStringLiteral("enlace");
    case ScannedEntry::Kind::Folder:
        return QStringLiteral("carpeta");
    case ScannedEntry::Kind::File:
        break;
    }
    return QStringLiteral("archivo");
}

// Searches through kindText, so the words are spelled in one place. A new kind must join this list
// too, or its entries are written but refused on reading.
std::optional<ScannedEntry::Kind> kindNamed(const QString& text) {
    for (const auto kind :
         {ScannedEntry::Kind::File, ScannedEntry::Kind::Link, ScannedEntry::Kind::Folder})
        if (kindText(kind) == text)
            return kind;
    return std::nullopt;
}

// An invalid time is written as an empty text, which timeNamed turns back into an invalid one, so
// "no time" survives the round trip.
QString timeValue(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeNamed(const QString& text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// The fields have no names, only places: path, kind, size, time. entryOf relies on this order and
// on there being four.
QJsonArray entryArray(const ScannedEntry& entry) {
    return {entry.path, kindText(entry.kind), static_cast<double>(entry.size),
            timeValue(entry.modified)};
}

// A path below the folder's top, as a walk writes it: the record comes from the account, and a
// restore must never write outside the place it restores into.
bool isPathBelowTop(const QString& path) {
    if (path.isEmpty())
        return false;
    // Empty parts catch more than doubled slashes: "/etc/x" splits into "", "etc" and "x" and is
    // refused for its first part, as "a/../b" is for its second.
    for (const QStringView part : QStringView(path).split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    return true;
}

// Sizes are whole numbers a double holds exactly.
constexpr double largestSize = 9007199254740992.0; // 2^53

std::optional<ScannedEntry> entryOf(const QJsonValue& value) {
    const QJsonArray fields = value.toArray();
    if (fields.size() != 4 || !fields[0].isString() || !fields[2].isDouble())
        return std::nullopt;
    const std::optional<ScannedEntry::Kind> kind = kindNamed(fields[1].toString());
    const double size = fields[2].toDouble();
    // The range is tested before the cast, which is undefined for a double too large for the
    // integer. The cast then finds fractions: 10.5 becomes 10 and is refused. The time is not
    // judged, so an entry may have none.
    if (!kind || !isPathBelowTop(fields[0].toString()) || !(size >= 0 && size <= largestSize) ||
        size != static_cast<double>(static_cast<std::int64_t>(size)))
        return std::nullopt;
    return ScannedEntry{fields[0].toString(), *kind,
                        static_cast<std::int64_t>(fields[2].toDouble()),
                        timeNamed(fields[3].toString())};
}

} // namespace

QString manifestName(const QDateTime& runStart) {
    return versionFolderName(runStart) + suffix;
}

std::optional<QDateTime> manifestTime(const QString& name) {
    if (!name.endsWith(suffix))
        return std::nullopt;
    return versionFolderTime(name.chopped(suffix.size()));
}

QByteArray manifestText(const RunManifest& manifest) {
    QJsonArray folders;
    for (const FolderRecord& record : manifest.folders) {
        QJsonArray entries;
        for (const ScannedEntry& entry : record.entries)
            entries.append(entryArray(entry));
        folders.append(QJsonObject{{QStringLiteral("carpeta"), record.folder},
                                   {QStringLiteral("copia"), timeValue(record.copied)},
                                   {QStringLiteral("entradas"), entries}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("formato"), 1},
                                     {QStringLiteral("inicio"), timeValue(manifest.run)},
                                     {QStringLiteral("carpetas"), folders}})
        .toJson(QJsonDocument::Compact);
}

std::optional<RunManifest> parseManifest(const QByteArray& text, QString* problem) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const QJsonObject top = document.object();
    RunManifest manifest;
    // Reading before the checks does no harm: a text that is not JSON gives an empty object, and
    // so an invalid time.
    manifest.run = timeNamed(top.value(QStringLiteral("inicio")).toString());
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        top.value(QStringLiteral("formato")).toInt() != 1 || !manifest.run.isValid()) {
        *problem = QStringLiteral("no es una lista del contenido de las carpetas");
        return std::nullopt;
    }
    for (const QJsonValue& value : top.value(QStringLiteral("carpetas")).toArray()) {
        const QJsonObject folder = value.toObject();
        FolderRecord record{folder.value(QStringLiteral("carpeta")).toString(),
                            timeNamed(folder.value(QStringLiteral("copia")).toString()),
                            {}};
        for (const QJsonValue& entry : folder.value(QStringLiteral("entradas")).toArray()) {
            std::optional<ScannedEntry> parsed = entryOf(entry);
            // One bad entry discards the whole manifest: with an entry left out, a restore would
            // take the record as complete and miss a file.
            if (!parsed) {
                *problem = QStringLiteral("una entrada de %1 no se entiende").arg(record.folder);
                return std::nullopt;
            }
            record.entries.push_back(std::move(*parsed));
        }
        if (record.folder.isEmpty() || !record.copied.isValid()) {
            *problem = QStringLiteral("una carpeta no tiene nombre o fecha");
            return std::nullopt;
        }
        manifest.folders.push_back(std::move(record));
    }
    return manifest;
}

RunManifest manifestAfterRun(const std::optional<RunManifest>& last, const QDateTime& runStart,
                             std::vector<FolderRecord> fresh) {
    RunManifest manifest{runStart, std::move(fresh)};
    if (!last)
        return manifest;
    for (const FolderRecord& kept : last->folders) {
        // The search covers the fresh records and those carried over so far, so each kept folder
        // is added once. With fresh A and a last record of A and B, the result is the new A, then
        // the old B.
        const bool copiedNow =
            std::any_of(manifest.folders.begin(), manifest.folders.end(),
                        [&](const FolderRecord& record) { return record.folder == kept.folder; });
        if (!copiedNow)
            manifest.folders.push_back(kept);
    }
    return manifest;
}

// The pointer leads into `manifest` and holds only while that lives and its folders are unchanged.
// Null means no record of the folder; an empty list means it was recorded as empty.
const std::vector<ScannedEntry>* recordedEntries(const RunManifest& manifest,
                                                 const QString& folder) {
    for (const FolderRecord& record : manifest.folders)
        if (record.folder == folder)
            return &record.entries;
    return nullptr;
}

QString lastManifestFileIn(const QString& folder) {
    return folder + QStringLiteral("Quorvane.contenido.json");
}

std::optional<RunManifest> readManifestFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // parseManifest writes its reason without testing the pointer, so it needs a real string even
    // though the reason is dropped here.
    QString problem;
    return parseManifest(file.readAll(), &problem);
}

bool writeManifestFile(const QString& path, const RunManifest& manifest, QString* errorText) {
    return replaceFileAtomically(path, manifestText(manifest), errorText, FileAccess::OwnerOnly);
}
