#pragma once

#include <QByteArray>
#include <QString>

// The system's 8-bit code page for the settings and folder-list files: the locale's encoding,
// which Qt takes as UTF-8 on Linux. Bytes that do not decode become U+FFFD.
QString decodeSystemText(const QByteArray& bytes);
QByteArray encodeSystemText(const QString& text);
