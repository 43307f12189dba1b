#pragma once

// What each backed-up folder held at a run: every file's, link's and folder's path, size and
// modification time. Each run leaves one on the account beside its version folder
// ("<computer>/.versiones/<run>.contenido.json"), so a restore as of a moment, on this computer
// or a new one, brings back exactly the files a folder held then. A folder whose copy was not
// good in a run keeps the record of its last good copy, with that copy's time: every record
// is whole, and the last one at or before a moment says it all.
#include "backup/folder_scan.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct FolderRecord {
    QString folder; // as in the folder list
    // The start of the run whose copy it describes: the bytes of each file are that run's, on
    // the account still or moved into the version folder of the first later run that replaced it.
    QDateTime copied;
    std::vector<ScannedEntry> entries;
};

struct RunManifest {
    QDateTime run; // the run's start
    std::vector<FolderRecord> folders;
};

// The record's name on the account for the run that started at `runStart`, and back.
QString manifestName(const QDateTime& runStart);
std::optional<QDateTime> manifestTime(const QString& name);

QByteArray manifestText(const RunManifest& manifest);
// Nothing, with the reason in `problem`, when the text is no such record.
std::optional<RunManifest> parseManifest(const QByteArray& text, QString* problem);

// The record of a run: `fresh` for the folders it copied well, every other folder as the last
// record had it.
RunManifest manifestAfterRun(const std::optional<RunManifest>& last, const QDateTime& runStart,
                             std::vector<FolderRecord> fresh);

// The entries `manifest` holds for `folder`; nothing when it has none.
const std::vector<ScannedEntry>* recordedEntries(const RunManifest& manifest,
                                                 const QString& folder);

// The last record kept on this computer ("Quorvane.contenido.json" in the folder of the
// program's files, ending in "/"); nothing when there is none or it cannot be read.
QString lastManifestFileIn(const QString& folder);
std::optional<RunManifest> readManifestFile(const QString& path);
bool writeManifestFile(const QString& path, const RunManifest& manifest, QString* errorText);
