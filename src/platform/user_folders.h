#pragma once

#include <QString>
#include <functional>

// The user's configuration folder, without a trailing "/": $XDG_CONFIG_HOME when it names an
// absolute path, otherwise ~/.config.
QString userConfigFolder();

// Whether this process can create files in `folder`.
bool isWritableFolder(const QString& folder);

// Where the program keeps its files (settings, folder list, credentials, logs), with a trailing
// "/": its own folder while it can write there, so a copied folder stays portable; otherwise
// (an install owned by root) "<userConfigFolder>/quorvane/", made private (0700) when missing.
// `canWrite` stands in for isWritableFolder in tests.
QString filesFolder(const QString& programFolder,
                    const std::function<bool(const QString&)>& canWrite = isWritableFolder);
// The same folder, without making it (for what the program only tells, such as its help).
QString filesFolderLocation(const QString& programFolder,
                            const std::function<bool(const QString&)>& canWrite = isWritableFolder);
