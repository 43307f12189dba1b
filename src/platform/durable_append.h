#pragma once

#include <QByteArray>
#include <QString>

// Appends `bytes` to the end of the file (made when missing) with one write call and waits
// until they are on disk, so a process killed meanwhile leaves at most this one piece short
// and writers in other processes never interleave inside it. False, with the reason in
// `errorText`, when the bytes could not be written whole.
bool appendDurably(const QString& path, const QByteArray& bytes, QString* errorText);
