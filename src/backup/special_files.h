#pragma once

// What a folder holds that no copy can keep: named pipes, sockets and devices. The daemon skips
// them with a line in its log only, so the launch looks for them itself and the run report
// and "Estado" name each one.
#include <QString>
#include <optional>
#include <vector>

struct SpecialFile {
    QString path; // from the folder's top: "sub/cola"
    QString kind; // "tubería", "socket", "dispositivo"
};

struct SpecialFiles {
    std::vector<SpecialFile> named; // the first ones found, at most the limit asked for
    int total = 0;                  // all that were found
};

// Walks the folder without following symbolic links (a link is copied as a link) and collects
// the special files, leaving out those whose name the exclusion pattern matches when the
// pattern is a plain name pattern ("*.sock", "*.{iso,exe}"); a pattern with a path in it is not
// followed here, so what it covers is still named. Folders that cannot be read are passed over
// (the daemon reports them as errors).
SpecialFiles specialFilesIn(const QString& folder, const QString& exclude, int limit);

// Whether a name pattern of the daemon's filter ("*", "?", "[...]", "{a,b}", "\" escaping)
// matches the name. Nothing when the pattern holds a "/" (it names paths, not names).
std::optional<bool> nameMatchesPattern(const QString& name, const QString& pattern);

// The report's and the status page's line for one of them.
QString notCopiedLine(const QString& folder, const SpecialFile& file);
// The line after the named ones when more were found.
QString moreNotCopiedLine(int more);
