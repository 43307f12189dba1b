#include "platform/ini_file.h"

#include "platform/atomic_file.h"

#include "common/errors.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QList>
#include <optional>

namespace {

constexpr qsizetype maxValueLength = 2047;
const QByteArray utf8Bom("\xEF\xBB\xBF");

// One line of the file as stored: its bytes without the line break, and the break itself
// ("\r\n", "\n", or empty for a last line without one).
struct Line {
    QByteArray text;
    QByteArray ending;
};

// The whole file, kept as bytes so that every line we do not change is written back as it was.
struct Document {
    QByteArray bom;
    QList<Line> lines;

    QString decode(const QByteArray& bytes) const {
        return bom.isEmpty() ? decodeSystemText(bytes) : QString::fromUtf8(bytes);
    }
    QByteArray encode(const QString& text) const {
        return bom.isEmpty() ? encodeSystemText(text) : text.toUtf8();
    }
    // New lines take the break of the first line; a file without one gets "\n".
    QByteArray lineEnding() const {
        for (const Line& line : lines)
            if (!line.ending.isEmpty())
                return line.ending;
        return "\n";
    }
    QByteArray bytes() const {
        QByteArray result = bom;
        for (const Line& line : lines)
            result += line.text + line.ending;
        return result;
    }
};

Document parseDocument(QByteArray bytes) {
    Document document;
    if (bytes.startsWith(utf8Bom)) {
        document.bom = utf8Bom;
        bytes.remove(0, utf8Bom.size());
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            document.lines.append({bytes.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && bytes.at(newline - 1) == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        document.lines.append(
            {bytes.mid(start, textEnd - start), crlf ? QByteArray("\r\n") : QByteArray("\n")});
        start = newline + 1;
    }
    return document;
}

// The profile functions compare names ignoring the case of A to Z only.
bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

// What a line means: a section header, a key (with its raw value), or anything else
// (comments, blank lines, garbage), which is only ever carried along.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;
    QString value;
};

LineMeaning meaningOf(const QString& line) {
    const QString text = line.trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return {};
        return {LineMeaning::Section, text.mid(1, close - 1).trimmed(), {}};
    }
    if (text.startsWith(u';') || text.startsWith(u'#'))
        return {};
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return {};
    const QString name = text.left(equals).trimmed();
    if (name.isEmpty())
        return {};
    return {LineMeaning::Key, name, text.mid(equals + 1)};
}

// Where a section and one of its keys lie, as line indexes.
struct Location {
    std::optional<qsizetype> section;
    std::optional<qsizetype> key;
    std::optional<qsizetype> lastKeyOfSection;
    QString rawValue;
};

Location locate(const Document& document, const QString& section, const QString& key) {
    Location location;
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const LineMeaning meaning = meaningOf(document.decode(document.lines.at(i).text));
        if (meaning.kind == LineMeaning::Section) {
            if (location.section)
                break; // the first section of that name is the one that counts
            if (sameName(meaning.name, section))
                location.section = i;
        } else if (meaning.kind == LineMeaning::Key && location.section) {
            location.lastKeyOfSection = i;
            if (!location.key && sameName(meaning.name, key)) {
                location.key = i;
                location.rawValue = meaning.value;
            }
        }
    }
    return location;
}

QString cleanValue(const QString& raw) {
    QString value = raw.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(maxValueLength);
}

std::optional<QByteArray> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString readIniValue(const QByteArray& fileBytes, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const Location location = locate(parseDocument(fileBytes), section, key);
    return location.key ? cleanValue(location.rawValue) : defaultValue;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const std::optional<QByteArray> bytes = readBytes(path);
    return bytes ? readIniValue(*bytes, section, key, defaultValue) : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key, QString()).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    const AppError failure(QStringLiteral("Unable to write to ") + path);
    // A line break would split the entry and could forge other keys.
    for (const QString* text : {&section, &key, &value})
        if (text->contains(u'\r') || text->contains(u'\n'))
            throw failure;

    Document document;
    if (QFile::exists(path)) {
        const std::optional<QByteArray> bytes = readBytes(path);
        if (!bytes)
            throw failure; // never replace a file whose content we could not see
        document = parseDocument(*bytes);
    }

    const QByteArray eol = document.lineEnding();
    const QByteArray keyLine = document.encode(key + u'=' + value);
    const Location location = locate(document, section, key);
    if (location.key) {
        document.lines[*location.key].text = keyLine;
    } else if (location.section) {
        const qsizetype after = location.lastKeyOfSection.value_or(*location.section);
        if (document.lines[after].ending.isEmpty())
            document.lines[after].ending = eol;
        document.lines.insert(after + 1, {keyLine, eol});
    } else {
        if (!document.lines.isEmpty() && document.lines.back().ending.isEmpty())
            document.lines.back().ending = eol;
        document.lines.append({document.encode(u'[' + section + u']'), eol});
        document.lines.append({keyLine, eol});
    }

    if (!replaceFileAtomically(path, document.bytes(), nullptr, access))
        throw failure;
}
