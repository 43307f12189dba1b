#pragma once

// What a restore asks of the daemon and the rules it keeps, without the daemon: the account's
// paths, the listing, the copy request that never overwrites, and the checks of the user's input.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The daemon's name for the account.
inline const QString accountRemote = QStringLiteral("Quorvane:");

// One entry of an account folder as "operations/list" describes it.
struct AccountEntry {
    QString path; // from the account's top: "PC01/home/ana/a.txt"
    QString name;
    std::int64_t size = -1; // -1 for a folder
    QDateTime modified;     // invalid when the daemon gave none
    bool isFolder = false;
};

// A folder or a file of the account, by its path from the account's top.
struct RestoreItem {
    QString accountPath;
    bool isFolder = true;
};

struct RcCall {
    QString method;
    QString body;
};

// Where a local folder of computer `equipo` lies on the account, as the backup copied it:
// "PC01" and "/home/ana/Fotos/" give "PC01/home/ana/Fotos" (colons dropped, backslashes as
// slashes, runs of slashes as one, no slash at the end).
QString accountPathOf(const QString& equipo, const QString& localFolder);
// The computer an account path belongs to (its first part) and the local path it was copied
// from: "PC01/home/ana" gives "PC01" and "/home/ana"; a computer's own folder gives "/".
QString computerOf(const QString& accountPath);
QString localPathOf(const QString& accountPath);
// The folder an account path lies in ("PC01/home/ana" for "PC01/home/ana/a.txt").
QString accountParentOf(const QString& accountPath);
// The last part of an account path.
QString itemName(const QString& accountPath);

// "operations/list" of one account folder, every string JSON-escaped. Like the copies, it
// lifts the daemon's exclusion: that one keeps files from going up, not from coming back.
// With `recursive`, every file below it (folders left out), each with its path.
QString listRequestBody(const QString& accountPath, bool recursive = false);
// The entries of a listing reply; throws MissingMemberError when it is not one.
std::vector<AccountEntry> parseListing(const QString& reply);
// The same from the reply's tree (the output of a listing that ran as a job).
struct JsonValue;
std::vector<AccountEntry> listingEntries(const JsonValue& listing);

// Where the item lands: `<target>/<its name>`.
QString restoreDestination(const RestoreItem& item, const QString& target);
// The asynchronous copy of the item into `target` ("sync/copy" for a folder,
// "operations/copyfile" for a file); every call leaves files that already exist untouched
// and brings back every file the account holds, whatever the exclusion says now.
RcCall restoreCall(const RestoreItem& item, const QString& target);

// The copy of one account file into a plain local folder, as the account holds it (a link's
// ".rclonelink" file stays a file), to compare it.
RcCall fetchCall(const RestoreItem& file, const QString& folder);

// Why the item cannot be restored into `target` on computer `equipo` (a message for the
// user), or nothing when it can: no item, no absolute target, a name this computer's file
// system refuses, or a target inside the very folder of this computer that is restored.
std::optional<QString> restoreProblem(const std::optional<RestoreItem>& item, const QString& target,
                                      const QString& equipo);

// The messages shown while and after restoring.
QString restoringLine(const QString& accountPath);
// `kept`: what is to be said about existing files left alone (restore/kept_files.h), if any.
QString restoreEndLine(const QString& accountPath, bool success, const QString& error,
                       const QString& kept = {});
inline const QString existingFilesKept =
    QStringLiteral("Los archivos que ya existen no se sobrescriben.");
