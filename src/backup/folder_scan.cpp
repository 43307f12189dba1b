/*
 * Walks a folder on disk and sorts what it finds into entries to copy, excluded items, names that
 * are not valid UTF-8, unreadable files and special files. Each path is made relative to the root
 * and converted to text first, since both the exclusion pattern and the later comparison work on
 * that text. The resulting entries can then be compared with a time and an earlier list to get the
 * files that changed. Links are recorded as links, not as what they point to.
 */
#include "backup/folder_scan.h"

#include "backup/run_summary.h"
#include "platform/file_status.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const QString linkSuffix = QStringLiteral(".rclonelink");

// Opening the file is the test, so the system applies its own permission rules. O_NONBLOCK keeps
// the call from hanging if the path has become a pipe since lstat, and O_NOFOLLOW makes it fail if
// it has become a link.
bool readable(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Bytes in a well-formed UTF-8 sequence starting at `at`, or 0 when the byte there starts none.
int sequenceLength(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin an overlong form of a one-byte
    // character.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // encode a surrogate (D800 to DFFF).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // A sequence cut off by the end of the name counts as invalid; this test also keeps the reads
    // below inside the string.
    if (at + static_cast<std::size_t>(length) > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((byte(at + static_cast<std::size_t>(i)) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

// Invalid bytes are replaced one at a time, so the text after them is still read: 61 FF 62 becomes
// "a", the replacement character and "b", with `valid` false. Different names on disk can give the
// same text, which is why scanFolder does not list such entries.
QString daemonText(const std::string& bytes, bool* valid) {
    *valid = true;
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const int length = sequenceLength(bytes, at);
        if (length == 0) {
            *valid = false;
            text += QChar(QChar::ReplacementCharacter);
            ++at;
            continue;
        }
        text += QString::fromUtf8(bytes.data() + at, length);
        at += static_cast<std::size_t>(length);
    }
    return text;
}

QString listedName(const ScannedEntry& entry) {
    return entry.kind == ScannedEntry::Kind::Link ? entry.path + linkSuffix : entry.path;
}

FolderScan scanFolder(const QString& folder, const QString& exclude, int specialLimit) {
    FolderScan scan;
    const fs::path root(QFile::encodeName(folder).toStdString());
    const ExclusionPattern excluded(exclude);
    std::error_code error;
    // Links to folders are not entered, since following them is not among the options.
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        struct stat status {};
        // lstat describes the link itself, where stat would describe its target. An entry that
        // vanished since it was listed is skipped.
        if (::lstat(walk->path().c_str(), &status) != 0)
            continue;
        bool validName = true;
        const QString path = daemonText(walk->path().lexically_relative(root).string(), &validName);
        // Tested before the name check, so an excluded item with a bad name is counted as excluded
        // and not reported.
        if (excluded.covers(path, S_ISDIR(status.st_mode))) {
            if (S_ISDIR(status.st_mode)) {
                ++scan.excludedFolders;
                // The folder counts as one exclusion and its contents are not visited, so the
                // files in it are missing from excludedFiles.
                walk.disable_recursion_pending();
            } else {
                ++scan.excludedFiles;
            }
            continue;
        }
        if (!validName) {
            // A folder is reported once and not entered: every path below it would contain the
            // same bad name.
            scan.badNames << path;
            if (S_ISDIR(status.st_mode))
                walk.disable_recursion_pending();
            continue;
        }
        ScannedEntry entry{path, ScannedEntry::Kind::File, status.st_size,
                           modificationTime(status)};
        if (S_ISDIR(status.st_mode)) {
            entry.kind = ScannedEntry::Kind::Folder;
            // The size lstat gives for a folder is that of the directory itself, not of any
            // content to copy.
            entry.size = 0;
        } else if (S_ISLNK(status.st_mode)) {
            entry.kind = ScannedEntry::Kind::Link;
        } else if (!S_ISREG(status.st_mode)) {
            // The total goes on counting past the limit: with a limit of 2 and five special files,
            // two are named and the total is 5.
            if (scan.special.total++ < specialLimit)
                scan.special.named.push_back({path, specialKindText(status.st_mode)});
            continue;
        } else if (!readable(walk->path())) {
            scan.unreadable << path;
            continue;
        }
        scan.entries.push_back(std::move(entry));
    }
    return scan;
}

// Gives an empty string when nothing was excluded, and names just the kinds whose count is above
// zero.
QString excludedLine(const QString& folder, const QString& pattern, const FolderScan& scan) {
    QStringList parts;
    if (scan.excludedFiles > 0)
        parts << counted(scan.excludedFiles, QStringLiteral("archivo"), QStringLiteral("archivos"));
    if (scan.excludedFolders > 0)
        parts << counted(scan.excludedFolders, QStringLiteral("carpeta"),
                         QStringLiteral("carpetas"));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Excluidos por el patrón «%1»: %2 de %3")
        .arg(pattern, parts.join(QStringLiteral(" y ")), folder);
}

// An entry must be later than `since` and also differ from its record. One modified at or before
// `since` is left out even if its size differs from the record; without a record, the time alone
// decides.
QStringList changedFiles(const std::vector<ScannedEntry>& entries, const QDateTime& since,
                         const std::vector<ScannedEntry>* recorded) {
    // Holds pointers into `recorded`, which is not modified while they are in use.
    QHash<QString, const ScannedEntry*> known;
    if (recorded)
        for (const ScannedEntry& entry : *recorded)
            known.insert(entry.path, &entry);
    QStringList changed;
    for (const ScannedEntry& entry : entries) {
        if (entry.kind == ScannedEntry::Kind::Folder || entry.modified <= since)
            continue;
        // Null for a path not recorded before, so a new file counts as changed.
        const ScannedEntry* before = known.value(entry.path);
        if (before && before->kind == entry.kind && before->size == entry.size &&
            before->modified == entry.modified)
            continue;
        // The listed name is used here, so a link appears with its suffix, while the lookup above
        // uses the plain path.
        changed << listedName(entry);
    }
    return changed;
}
