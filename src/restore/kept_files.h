#pragma once

// What a restore leaves alone because it already exists and differs from the backup: it never
// overwrites, so the user must hear which files did not come back as the backup has them.
// Sizes come from one recursive listing of the account; a same-size file is compared byte for
// byte (fetched into a private temporary folder, then deleted), within a budget, unless the
// restore goes back into the very folder the backup was taken from and the file was last
// changed well before the account's copy was written: the backup then took it as it is. A local
// file is opened once (platform/compared_file.h) and held open from the look at its kind and
// size to the end of its comparison, so nothing put in its place meanwhile is read.
#include "rc/rclone_rc.h"
#include "restore/restore_job.h"

#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <optional>

// The local counterpart of an account file.
struct LocalFile {
    bool exists = false;
    bool isLink = false;
    std::int64_t size = 0; // a link's: the length of its target
    QDateTime modified;    // a link's is not used
    // A pipe, socket, device or folder: why it is no file ("no es un archivo normal: tubería").
    QString notAFile{};
};

enum class Comparison {
    NotThere, // nothing of that kind locally: the restore brings it (a link replaces even a pipe)
    Same,
    Differs,
    CompareBytes, // same size, and the sizes and times cannot tell
};

// Compares an account file (a link when `accountIsLink`, rclone's ".rclonelink") with what the
// destination holds; `backedUpFolder`: the destination is the folder the backup copied.
Comparison compareWithAccount(std::int64_t accountSize, const QDateTime& accountModified,
                              bool accountIsLink, const LocalFile& local, bool backedUpFolder);

struct KeptFiles {
    QStringList names;   // the first few, from the restored item's top, each with why if no file
    int count = 0;       // all the existing files that differ
    int notCompared = 0; // same-size files past the budget, not known to be equal
    QString problem;     // why nothing could be compared, when so
};

// The end line's words about them; empty when there is nothing to say.
QString keptFilesText(const KeptFiles& kept);

// Compares what `destination` (the restore's place for the item) holds with the account.
// Never throws: a failure is kept in `problem`.
KeptFiles findKeptFiles(const TRcloneRC& rclone, const RestoreItem& item,
                        const QString& destination, bool backedUpFolder, const Pause& pause);
// The end line's words about what `destination` (the restore's place for the item, on computer
// `equipo`) already held that differs from the account's copy: found and said in one step.
QString keptFilesAt(const TRcloneRC& rclone, const RestoreItem& item, const QString& destination,
                    const QString& equipo, const Pause& pause);
// Whether `destination` is the very place on computer `equipo` the item was copied from.
bool isBackedUpPlace(const RestoreItem& item, const QString& destination, const QString& equipo);
