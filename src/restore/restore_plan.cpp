/*
 * Translates between local paths, account paths and the JSON of rclone's remote control, without
 * calling the daemon itself. The path functions place a local folder on the account and split that
 * place back into computer, local path and name; the request builders and the check of the user's
 * input rest on them. Replies are read into AccountEntry values, while requests are built as
 * ordered JSON and dumped in compact form. List and copy requests bring their own filter, so the
 * daemon's exclusion does not decide what comes back.
 */
#include "restore/restore_plan.h"

#include "backup/launch_request.h"
#include "backup/version_area.h"
#include "common/errors.h"
#include "platform/file_names.h"
#include "rc/json_access.h"

#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

// "/home//ana/" gives "home/ana", and a path of slashes alone gives an empty text.
QString withoutExtraSlashes(QString path) {
    static const QRegularExpression runOfSlashes(QStringLiteral("/{2,}"));
    path.replace(runOfSlashes, QStringLiteral("/"));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// A compact dump escapes exactly what JSON requires and keeps every other character.
QString compactBody(const nlohmann::ordered_json& body) {
    // With `replace`, bytes that are not valid UTF-8 become the replacement character instead of
    // making dump throw.
    return QString::fromStdString(
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Null when the member is absent, which lets entryOf treat it as optional. The pointer leads into
// `object` and lasts no longer than it.
const JsonValue* member(const JsonValue& object, const char* name) {
    const JsonPair* pair = findJSONPair(&object, QString::fromLatin1(name));
    return pair ? &pair->value : nullptr;
}

AccountEntry entryOf(const JsonValue& item) {
    if (!item.isObject())
        throw MissingMemberError(QStringLiteral("Una entrada de la lista no es un objeto"));
    AccountEntry entry;
    entry.path = memberValue(&item, QStringLiteral("Path")).valueText();
    entry.name = memberValue(&item, QStringLiteral("Name")).valueText();
    // From here on the members are optional: an absent one leaves AccountEntry's default, so the
    // entry is a file, of size -1, or with an invalid date.
    if (const JsonValue* isDir = member(item, "IsDir"))
        entry.isFolder = jsonToBool(*isDir);
    if (const JsonValue* size = member(item, "Size"))
        entry.size = jsonToInt64(*size);
    if (const JsonValue* modified = member(item, "ModTime"))
        entry.modified = QDateTime::fromString(modified->valueText(), Qt::ISODateWithMs);
    return entry;
}

// The daemon's own exclusion keeps files from going up; what is on the account is listed and
// comes back whatever the exclusion says now.
const nlohmann::ordered_json noExclusion = {{"ExcludeRule", nlohmann::ordered_json::array()}};

// The asynchronous copy of one account file into the local side `localFs`, under its name.
RcCall copyFileCall(const RestoreItem& file, const QString& localFs,
                    const nlohmann::ordered_json& config) {
    const QString name = itemName(file.accountPath);
    // The path is split in two: "PC01/home/ana/a.txt" has "PC01/home/ana" in srcFs and "a.txt" in
    // srcRemote. Giving dstRemote the same name keeps the file's name.
    return {QStringLiteral("operations/copyfile"),
            compactBody({{"srcFs", utf8(accountRemote + accountParentOf(file.accountPath))},
                         {"srcRemote", utf8(name)},
                         {"dstFs", utf8(localFs)},
                         {"dstRemote", utf8(name)},
                         {"_async", true},
                         {"_config", config},
                         {"_filter", noExclusion}})};
}

} // namespace

QString accountPathOf(const QString& equipo, const QString& localFolder) {
    // The account's prefix goes in so that remoteDestination builds a full remote path, and is
    // then cut off by its length; this relies on the result still starting with it.
    const QString destination = remoteDestination(accountRemote + equipo + u'/', localFolder);
    return withoutExtraSlashes(destination.mid(accountRemote.size()));
}

QString computerOf(const QString& accountPath) {
    return accountPath.section(QLatin1Char('/'), 0, 0);
}

QString localPathOf(const QString& accountPath) {
    return u'/' + accountPath.section(QLatin1Char('/'), 1);
}

QString accountParentOf(const QString& accountPath) {
    const qsizetype slash = accountPath.lastIndexOf(QLatin1Char('/'));
    // A path without a slash is a computer's own folder, whose parent is the account's top,
    // written as an empty text.
    return slash < 0 ? QString() : accountPath.left(slash);
}

QString itemName(const QString& accountPath) {
    // A path ending in a slash would give an empty name, so account paths must come without one,
    // as accountPathOf leaves them.
    return accountPath.section(QLatin1Char('/'), -1);
}

QString listRequestBody(const QString& accountPath, bool recursive) {
    // "fs" is the account's top and the folder goes in "remote", so the paths in the reply count
    // from the top, as AccountEntry::path needs.
    nlohmann::ordered_json body = {{"fs", utf8(accountRemote)}, {"remote", utf8(accountPath)}};
    if (recursive)
        body["opt"] = {{"recurse", true}, {"filesOnly", true}};
    body["_filter"] = noExclusion;
    return compactBody(body);
}

std::vector<AccountEntry> parseListing(const QString& reply) {
    const std::optional<JsonValue> parsed = parseReply(reply);
    if (!parsed)
        throw MissingMemberError(QStringLiteral("La respuesta no es una lista"));
    return listingEntries(*parsed);
}

std::vector<AccountEntry> listingEntries(const JsonValue& listing) {
    const JsonValue& list = memberValue(&listing, QStringLiteral("list"));
    // Anything but an array is refused, so that a malformed reply is not taken for an empty
    // folder.
    if (!list.isArray())
        throw MissingMemberError(QStringLiteral("\"list\" no es una lista"));
    std::vector<AccountEntry> entries;
    for (const JsonValue& item : list.items)
        entries.push_back(entryOf(item));
    return entries;
}

QString restoreDestination(const RestoreItem& item, const QString& target) {
    // cleanPath folds the doubled slash of a target that ends in one: "/tmp/r/" and
    // "PC01/home/ana/Fotos" give "/tmp/r/Fotos".
    return QDir::cleanPath(target + u'/' + itemName(item.accountPath));
}

RcCall restoreCall(const RestoreItem& item, const QString& target) {
    // IgnoreExisting makes rclone skip a file that the destination already has, even when size or
    // date differ.
    const nlohmann::ordered_json neverOverwrite = {{"IgnoreExisting", true}};
    // Links come back as links: the local side turns ".rclonelink" files into them.
    // A computer's own folder holds its version area, which is no file of that computer.
    const nlohmann::ordered_json withoutVersions = {
        {"ExcludeRule", {utf8(u'/' + versionAreaName + QStringLiteral("/**"))}}};
    // A path equal to its own first part, such as "PC01", is a computer's folder and leaves the
    // version area out; "PC01/home" has no exclusion. The rule's leading slash ties it to the top
    // of the source, so a deeper folder of the same name still comes back.
    if (item.isFolder)
        return {QStringLiteral("sync/copy"),
                compactBody(
                    {{"srcFs", utf8(accountRemote + item.accountPath)},
                     {"dstFs", utf8(localFolderFs(restoreDestination(item, target)))},
                     {"_async", true},
                     {"createEmptySrcDirs", true},
                     {"_config", neverOverwrite},
                     {"_filter", computerOf(item.accountPath) == item.accountPath ? withoutVersions
                                                                                  : noExclusion}})};
    // For a file, dstFs is the target itself, because copyFileCall adds the name.
    return copyFileCall(item, localFolderFs(QDir::cleanPath(target)), neverOverwrite);
}

RcCall fetchCall(const RestoreItem& file, const QString& folder) {
    // The empty configuration leaves IgnoreExisting out, so a file of that name in `folder` can be
    // replaced: pass a folder whose contents may be lost.
    return copyFileCall(file, folder, nlohmann::ordered_json::object());
}

std::optional<QString> restoreProblem(const std::optional<RestoreItem>& item, const QString& target,
                                      const QString& equipo) {
    // Comes first because the checks below read the item.
    if (!item || item->accountPath.isEmpty())
        return QStringLiteral("Seleccione la carpeta o el archivo que quiere restaurar.");
    if (target.isEmpty() || !QDir::isAbsolutePath(target))
        return QStringLiteral("La carpeta de destino debe ser una ruta completa: ") + target;
    const QString name = itemName(item->accountPath);
    if (!isAllowedLocalName(name))
        return QStringLiteral("Este equipo no admite el nombre «%1»; no se puede restaurar.")
            .arg(name);
    // Restoring a folder into itself would copy it into its own backup on the next run.
    const QString source = localPathOf(item->accountPath);
    // Cleaned so that "/home/ana/x/../Fotos" is compared as "/home/ana/Fotos".
    const QString cleanTarget = QDir::cleanPath(target);
    // The added slash keeps "/home/ana2" from passing for a folder inside "/home/ana". The parent
    // is allowed: "PC01/home/ana/Fotos" into "/home/ana" lands on its own place. A computer's own
    // folder, with "/" as source, is exempt, and so are other computers' folders.
    if (item->isFolder && computerOf(item->accountPath) == equipo && source != u'/' &&
        (cleanTarget == source || cleanTarget.startsWith(source + u'/')))
        return QStringLiteral("La carpeta de destino %1 está dentro de la carpeta que se "
                              "restaura (%2). Elija otra.")
            .arg(cleanTarget, source);
    return std::nullopt;
}

QString restoringLine(const QString& accountPath) {
    return QStringLiteral("Restaurando ") + accountPath;
}

QString restoreEndLine(const QString& accountPath, bool success, const QString& error,
                       const QString& kept) {
    // The two-argument arg fills both places in one pass, so a "%2" within the path is not taken
    // for a placeholder.
    const QString line =
        success
            ? QStringLiteral("Restaurado ") + accountPath + u'.'
            : QStringLiteral("La restauración de %1 no terminó bien: %2").arg(accountPath, error);
    return kept.isEmpty() ? line : line + u' ' + kept;
}
