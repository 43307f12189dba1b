#include "backup/special_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The daemon's glob of one name as a regular expression, or nothing when it is no plain name
// pattern (a path, "**", an unclosed bracket or brace).
std::optional<QString> nameRegex(const QString& pattern) {
    if (pattern.contains(QLatin1Char('/')) || pattern.contains(QStringLiteral("**")))
        return std::nullopt;
    QString regex;
    int braces = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            regex += QRegularExpression::escape(QString(pattern[++i]));
        } else if (c == u'*') {
            regex += QStringLiteral(".*");
        } else if (c == u'?') {
            regex += u'.';
        } else if (c == u'[') {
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
    return QRegularExpression::anchoredPattern(regex);
}

// The pattern as a ready expression, or nothing when it is no plain name pattern.
std::optional<QRegularExpression> nameExpression(const QString& pattern) {
    const std::optional<QString> regex = nameRegex(pattern);
    if (!regex)
        return std::nullopt;
    QRegularExpression expression(*regex);
    if (!expression.isValid())
        return std::nullopt;
    return expression;
}

std::optional<QString> kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo:
        return QStringLiteral("tubería");
    case fs::file_type::socket:
        return QStringLiteral("socket");
    case fs::file_type::block:
    case fs::file_type::character:
        return QStringLiteral("dispositivo");
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<bool> nameMatchesPattern(const QString& name, const QString& pattern) {
    const std::optional<QRegularExpression> expression = nameExpression(pattern);
    if (!expression)
        return std::nullopt;
    return expression->match(name).hasMatch();
}

SpecialFiles specialFilesIn(const QString& folder, const QString& exclude, int limit) {
    SpecialFiles found;
    const fs::path root(QFile::encodeName(folder).toStdString());
    // Built once: a folder may hold many special files.
    const std::optional<QRegularExpression> excluded =
        exclude.isEmpty() ? std::nullopt : nameExpression(exclude);
    std::error_code error;
    // Never follows a link: the copy keeps links as links.
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code typeError;
        const auto kind = kindOf(walk->symlink_status(typeError).type());
        if (!kind || typeError)
            continue;
        const QString name = QFile::decodeName(walk->path().filename().c_str());
        if (excluded && excluded->match(name).hasMatch())
            continue;
        if (found.total++ < limit)
            found.named.push_back(
                {QFile::decodeName(walk->path().lexically_relative(root).c_str()), *kind});
    }
    return found;
}

QString notCopiedLine(const QString& folder, const SpecialFile& file) {
    return QStringLiteral("No copiado: %1 (%2): solo se copian archivos, carpetas y enlaces")
        .arg(QDir::cleanPath(folder + u'/' + file.path), file.kind);
}

QString moreNotCopiedLine(int more) {
    return QStringLiteral("No copiados: %1 más del mismo tipo en esa carpeta").arg(more);
}
