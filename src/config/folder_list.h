#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The folder list file: one folder per line. A missing file is an empty list. A leading
// UTF-8 or UTF-16 byte-order mark selects that encoding, otherwise the system code page is
// used; a line ends at CR, LF or CR LF; a line that is empty or holds only blanks is no entry
// (older lists may have them), and neither is a final line break. Every other line is an entry
// as it stands, also one that is no full path: it is kept, so a save loses nothing, and
// folderEntryProblem tells why nothing copies or verifies it.
// Throws AppError "Cannot open file "<path>". <reason>" when the file exists but cannot be read.
QStringList readFolderList(const QString& path);

// The entries of a folder list file holding `fileBytes`, read as readFolderList reads them.
QStringList parseFolderList(const QByteArray& fileBytes);

// Replaces the file atomically: every entry followed by CR LF, system code page, no BOM.
// Throws AppError "Cannot create file "<path>". <reason>"; the old file then stays as it was.
void writeFolderList(const QString& path, const QStringList& folders);

// Why an entry of the list is no folder to copy or verify, in the user's words: a blank one, or
// a path that does not start at "/" ("Documentos", "~/Fotos"), which the daemon would read from
// the folder it runs in (the user's home, with the program's settings). Nothing for a full path.
std::optional<QString> folderEntryProblem(const QString& folder);
