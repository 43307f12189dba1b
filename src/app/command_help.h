#pragma once

#include <QString>

// What `quorvane --help` and `quorvane --version` print: the switches, the exit statuses and
// where the files are; the version this program was built as.
inline const QString helpOption = QStringLiteral("--help");
inline const QString versionOption = QStringLiteral("--version");

QString helpText(const QString& programFolder, const QString& filesFolder);
QString versionText();
