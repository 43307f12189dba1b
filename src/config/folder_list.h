#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The folder list file: one folder per line. A missing file is an empty list. A leading
// UTF-8 or UTF-16 byte-order mark selects that encoding, otherwise the system code page is
// used; a line ends at CR, LF or CR LF; an empty line is an entry, a final line break is not.
// Throws AppError "Cannot open file "<path>". <reason>" when the file exists but cannot be read.
QStringList readFolderList(const QString& path);

// The entries of a folder list file holding `fileBytes`, read as readFolderList reads them.
QStringList parseFolderList(const QByteArray& fileBytes);

// Replaces the file atomically: every entry followed by CR LF, system code page, no BOM.
// Throws AppError "Cannot create file "<path>". <reason>"; the old file then stays as it was.
void writeFolderList(const QString& path, const QStringList& folders);
