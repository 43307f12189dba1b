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

// Makes the file readable and writable by its owner only, creating it empty when missing, for a
// file another program appends to (that keeps its permissions). A link is left alone. False
// when that could not be done.
bool makeOwnerOnlyFile(const QString& path);
