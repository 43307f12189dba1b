/*
 * Translates the daemon's filter patterns into regular expressions and uses them to test names and
 * paths. globRegex does the translation for both users: nameMatchesPattern, which takes name
 * patterns only, and ExclusionPattern, which takes paths too and compiles its expression once for
 * many calls. The search for special files is left to scanFolder, and the last functions word the
 * lines about what was found.
 */
#include "backup/special_files.h"

#include "backup/folder_scan.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The daemon's glob as a regular expression over a path from the copied folder's top ("*" and
// "?" stay within one name, "**" spans folders), or nothing for a pattern it cannot read (an
// unclosed bracket or brace). A pattern without a leading "/" matches whole trailing names.
std::optional<QString> globRegex(const QString& pattern) {
    QString regex;
    int braces = 0;
    qsizetype i = 0;
    if (pattern.startsWith(u'/'))
        i = 1;
    else
        regex = QStringLiteral("(?:^|.*/)");
    for (; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            regex += QRegularExpression::escape(QString(pattern[++i]));
        } else if (c == u'*' && i + 1 < pattern.size() && pattern[i + 1] == u'*') {
            regex += QStringLiteral(".*");
            ++i;
        } else if (c == u'*') {
            regex += QStringLiteral("[^/]*");
        } else if (c == u'?') {
            regex += QStringLiteral("[^/]");
        } else if (c == u'[') {
            // The search starts two places on, so a "]" right after the bracket belongs to the
            // set: "[]a]" is read whole. The set is then copied as it stands, brackets included.
            const qsizetype end = pattern.indexOf(u']', i + 2);
            if (end < 0)
                return std::nullopt;
            regex += pattern.mid(i, end - i + 1);
            i = end;
        } else if (c == u'{') {
            ++braces;
            regex += QStringLiteral("(?:");
        } else if (c == u'}' && braces > 0) {
            --braces;
            regex += u')';
        } else if (c == u',' && braces > 0) {
            regex += u'|';
        } else {
            regex += QRegularExpression::escape(QString(c));
        }
    }
    if (braces != 0)
        return std::nullopt;
    // Anchored at both ends, so "/cache" matches "cache" but not "cache/x".
    return QRegularExpression::anchoredPattern(regex);
}

// A plain name pattern as a ready expression, or nothing when it names paths ("/", "**") or
// cannot be read.
std::optional<QRegularExpression> nameExpression(const QString& pattern) {
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QStringLiteral("**")))
        return std::nullopt;
    const std::optional<QString> regex = globRegex(pattern);
    if (!regex)
        return std::nullopt;
    QRegularExpression expression(*regex);
    // globRegex checks only that brackets and braces close; a set such as "[z-a]" gets through it
    // and is refused here.
    if (!expression.isValid())
        return std::nullopt;
    return expression;
}

} // namespace

std::optional<bool> nameMatchesPattern(const QString& name, const QString& pattern) {
    const std::optional<QRegularExpression> expression = nameExpression(pattern);
    if (!expression)
        return std::nullopt;
    return expression->match(name).hasMatch();
}

ExclusionPattern::ExclusionPattern(const QString& pattern) {
    // Without this return an empty pattern would become an expression that matches any path ending
    // in "/", and covers would then report every folder as covered.
    if (pattern.isEmpty())
        return;
    if (const std::optional<QString> regex = globRegex(pattern))
        expression = QRegularExpression(*regex);
}

bool ExclusionPattern::covers(const QString& path, bool isFolder) const {
    if (!expression || !expression->isValid())
        return false;
    return expression->match(path).hasMatch() ||
           (isFolder && expression->match(path + u'/').hasMatch());
}

SpecialFiles specialFilesIn(const QString& folder, const QString& exclude, int limit) {
    return scanFolder(folder, exclude, limit).special;
}

QString notCopiedLine(const QString& folder, const SpecialFile& file) {
    return QStringLiteral("No copiado: %1 (%2): solo se copian archivos, carpetas y enlaces")
        .arg(QDir::cleanPath(folder + u'/' + file.path), file.kind);
}

QString moreNotCopiedLine(int more) {
    return QStringLiteral("No copiados: %1 más del mismo tipo en esa carpeta").arg(more);
}
