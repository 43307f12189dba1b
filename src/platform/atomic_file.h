#pragma once

#include <QByteArray>
#include <QString>

// Who may read and write a file that is replaced.
enum class FileAccess {
    KeepOrDefault, // an existing file keeps its permissions; a new one gets the usual ones
    OwnerOnly,     // the file ends up readable and writable by its owner only (0600)
};

// Replaces the file with `bytes` in one step (a synced temporary file renamed over it), so a
// crash or a full disk never leaves it half-written. False, with the reason in `errorText`,
// when the file could not be replaced; the old one then stays.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText,
                           FileAccess access = FileAccess::KeepOrDefault);
