#pragma once

#include <QString>

// How the file system writes a folder's path. Linux paths are taken as they are: ":" and "\"
// are ordinary characters of a name there. Windows paths ("C:\Datos") have a drive colon and
// backslashes as separators.
enum class PathRule { Posix, Windows };

#ifdef Q_OS_WIN
inline constexpr PathRule nativePathRule = PathRule::Windows;
#else
inline constexpr PathRule nativePathRule = PathRule::Posix;
#endif

// The folder as the daemon reads it locally: unchanged on Linux; with "/" for every "\" under
// the Windows rule ("C:\Datos" gives "C:/Datos").
QString daemonLocalPath(const QString& folder, PathRule rule = nativePathRule);

// The folder's path on the account, after the computer's folder: unchanged on Linux
// ("/home/ana/Proyecto:beta"); under the Windows rule without colons and with "/" for "\"
// ("C:\Datos" gives "C/Datos").
QString accountFolderPath(const QString& folder, PathRule rule = nativePathRule);
