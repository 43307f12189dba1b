/*
 * Stores differing files as a JSON array of objects with the keys "carpeta", "archivo" and
 * "diferencia", and reads it back strictly: one bad entry condemns the whole file. readList does
 * the reading for both public readers, which part ways on a damaged file: readMendList fails,
 * takeMendList moves it aside and goes on with an empty list. updateMendList reads, changes and
 * writes the same path through readMendList and writeMendList.
 */
#include "verify/mend_list.h"

#include "platform/atomic_file.h"
#include "platform/damaged_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The words written to the file, used in both directions by kindName and kindNamed. Changing one
// makes entries already saved under the old word read as damaged.
constexpr std::array<std::pair<DifferenceKind, const char*>, 3> kindNames{{
    {DifferenceKind::Missing, "missing"},
    {DifferenceKind::Size, "size"},
    {DifferenceKind::Content, "content"},
}};

QString kindName(DifferenceKind kind) {
    for (const auto& [value, name] : kindNames)
        if (value == kind)
            return QString::fromLatin1(name);
    return {};
}

std::optional<DifferenceKind> kindNamed(const QString& text) {
    for (const auto& [value, name] : kindNames)
        if (text == QLatin1String(name))
            return value;
    return std::nullopt;
}

// Returns false so that a caller can report and leave in one statement. A null errorText is
// allowed and drops the reason.
bool fail(QString* errorText, const QString& reason) {
    if (errorText)
        *errorText = reason;
    return false;
}

} // namespace

namespace {

enum class MendListRead { Read, Unreadable, Damaged };

MendListRead readList(const QString& path, std::vector<FileDifference>& files, QString* errorText) {
    files.clear();
    QFile file(path);
    // No file means that nothing is waiting, since writeMendList removes the file for an empty
    // list.
    if (!file.exists())
        return MendListRead::Read;
    if (!file.open(QIODevice::ReadOnly)) {
        fail(errorText, file.errorString());
        return MendListRead::Unreadable;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        fail(errorText, QStringLiteral("no es una lista de archivos"));
        return MendListRead::Damaged;
    }
    for (const QJsonValue& item : document.array()) {
        const QJsonObject entry = item.toObject();
        const QString folder = entry.value(QStringLiteral("carpeta")).toString();
        const QString name = entry.value(QStringLiteral("archivo")).toString();
        const auto kind = kindNamed(entry.value(QStringLiteral("diferencia")).toString());
        // toObject and toString give empty values for the wrong JSON type, so this one test also
        // catches an entry that is no object or lacks a key. Entries already read are dropped, so
        // a damaged file never yields half a list.
        if (folder.isEmpty() || name.isEmpty() || !kind) {
            files.clear();
            fail(errorText, QStringLiteral("una entrada no es un archivo"));
            return MendListRead::Damaged;
        }
        files.push_back({folder, name, *kind});
    }
    return MendListRead::Read;
}

} // namespace

bool readMendList(const QString& path, std::vector<FileDifference>& files, QString* errorText) {
    return readList(path, files, errorText) == MendListRead::Read;
}

bool takeMendList(const QString& path, std::vector<FileDifference>& files, QString* notice,
                  QString* errorText) {
    QString damage;
    switch (readList(path, files, &damage)) {
    case MendListRead::Read:
        return true;
    case MendListRead::Unreadable:
        return fail(errorText, damage);
    case MendListRead::Damaged:
        break;
    }
    QString reason;
    const QString aside = setDamagedFileAside(path, &reason);
    // Going on from here would let the caller's next write replace the damaged file.
    if (aside.isEmpty())
        return fail(errorText, QStringLiteral("%1, y no se puede apartar: %2").arg(damage, reason));
    *notice = QStringLiteral("La lista de archivos a copiar de nuevo %1 estaba dañada (%2); se ha "
                             "apartado como %3. Los archivos que las verificaciones encontraron "
                             "distintos y aún no se habían enviado no se enviarán: vuelva a "
                             "verificar.")
                  .arg(path, damage, aside);
    return true;
}

bool writeMendList(const QString& path, const std::vector<FileDifference>& files,
                   QString* errorText) {
    if (files.empty()) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        return fail(errorText, QStringLiteral("no se puede borrar ") + path);
    }
    QJsonArray list;
    for (const FileDifference& file : files)
        list.append(QJsonObject{{QStringLiteral("carpeta"), file.folder},
                                {QStringLiteral("archivo"), file.path},
                                {QStringLiteral("diferencia"), kindName(file.kind)}});
    return replaceFileAtomically(path, QJsonDocument(list).toJson(QJsonDocument::Indented),
                                 errorText, FileAccess::OwnerOnly);
}

bool updateMendList(const QString& path, const std::vector<FileDifference>& sent,
                    const std::vector<FileDifference>& added, QString* errorText) {
    std::vector<FileDifference> kept;
    if (!readMendList(path, kept, errorText))
        return false;
    // Equality includes the kind but not the reason: a file sent as Missing and since listed as
    // Content stays on the list.
    std::erase_if(kept, [&sent](const FileDifference& file) {
        return std::find(sent.begin(), sent.end(), file) != sent.end();
    });
    // Looked up after the removal, so a file in both `sent` and `added` ends up kept, and a
    // duplicate within `added` goes in once.
    for (const FileDifference& file : added)
        if (std::find(kept.begin(), kept.end(), file) == kept.end())
            kept.push_back(file);
    return writeMendList(path, kept, errorText);
}

std::vector<FileDifference> listAfterVerification(const std::vector<FileDifference>& kept,
                                                  const std::vector<FileDifference>& found,
                                                  const QStringList& unverifiedFolders) {
    // What was found is taken whole. Kept entries come back only for folders that could not be
    // verified, since for the others `found` is the newer answer.
    std::vector<FileDifference> list = found;
    for (const FileDifference& file : kept)
        if (unverifiedFolders.contains(file.folder))
            list.push_back(file);
    return list;
}
