#include "verify/mend_list.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <utility>

namespace {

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

bool fail(QString* errorText, const QString& reason) {
    if (errorText)
        *errorText = reason;
    return false;
}

} // namespace

bool readMendList(const QString& path, std::vector<FileDifference>& files, QString* errorText) {
    files.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return fail(errorText, file.errorString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return fail(errorText, QStringLiteral("no es una lista de archivos"));
    for (const QJsonValue& item : document.array()) {
        const QJsonObject entry = item.toObject();
        const QString folder = entry.value(QStringLiteral("carpeta")).toString();
        const QString name = entry.value(QStringLiteral("archivo")).toString();
        const auto kind = kindNamed(entry.value(QStringLiteral("diferencia")).toString());
        if (folder.isEmpty() || name.isEmpty() || !kind) {
            files.clear();
            return fail(errorText, QStringLiteral("una entrada no es un archivo"));
        }
        files.push_back({folder, name, *kind});
    }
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
    std::erase_if(kept, [&sent](const FileDifference& file) {
        return std::find(sent.begin(), sent.end(), file) != sent.end();
    });
    for (const FileDifference& file : added)
        if (std::find(kept.begin(), kept.end(), file) == kept.end())
            kept.push_back(file);
    return writeMendList(path, kept, errorText);
}

std::vector<FileDifference> listAfterVerification(const std::vector<FileDifference>& kept,
                                                  const std::vector<FileDifference>& found,
                                                  const QStringList& unverifiedFolders) {
    std::vector<FileDifference> list = found;
    for (const FileDifference& file : kept)
        if (unverifiedFolders.contains(file.folder))
            list.push_back(file);
    return list;
}
