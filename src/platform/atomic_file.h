#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with `bytes` in one step (a synced temporary file renamed over it, with
// the old file's permissions), so a crash or a full disk never leaves it half-written. False,
// with the reason in `errorText`, when the file could not be replaced; the old one then stays.
bool replaceFileAtomically(const QString& path, const QByteArray& bytes, QString* errorText);
