#pragma once

// What a folder holds that no copy can keep: named pipes, sockets and devices. The daemon skips
// them with a line in its log only, so the launch looks for them itself and the run report
// and "Estado" name each one.
#include <QRegularExpression>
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

// The exclusion pattern of the settings as the daemon's filter reads it: a name pattern
// ("*.sock", "*.{iso,exe}") matches a name in any folder, a path pattern ("/cache/**",
// "sub/*.tmp") paths from the copied folder's top. A pattern it cannot read covers nothing.
class ExclusionPattern {
  public:
    explicit ExclusionPattern(const QString& pattern);
    // `path` from the folder's top; a folder is also covered by a pattern ending in "/".
    bool covers(const QString& path, bool isFolder) const;

  private:
    std::optional<QRegularExpression> expression;
};

// Walks the folder (backup/folder_scan.h) and collects the special files the exclusion pattern
// does not cover.
SpecialFiles specialFilesIn(const QString& folder, const QString& exclude, int limit);

// Whether a name pattern of the daemon's filter ("*", "?", "[...]", "{a,b}", "\" escaping)
// matches the name. Nothing when the pattern holds a "/" (it names paths, not names).
std::optional<bool> nameMatchesPattern(const QString& name, const QString& pattern);

// The report's and the status page's line for one of them.
QString notCopiedLine(const QString& folder, const SpecialFile& file);
// The line after the named ones when more were found.
QString moreNotCopiedLine(int more);
