/*
 * Turns the bytes of the folder list into entries and back. Reading picks an encoding by the
 * leading bytes, decodes the whole text and cuts it into lines; writing joins the entries, encodes
 * them and hands the bytes to an atomic replacement. Neither way judges a path: folderEntryProblem
 * does that separately, one entry at a time.
 */
#include "config/folder_list.h"

#include "platform/atomic_file.h"

#include "common/errors.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QString decodeFolderList(const QByteArray& bytes) {
    const auto decodeAs = [&](QStringConverter::Encoding encoding) {
        QStringDecoder decoder(encoding); // drops the byte-order mark
        return QString(decoder.decode(bytes));
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeAs(QStringConverter::Utf8);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeAs(QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeAs(QStringConverter::Utf16BE);
    return decodeSystemText(bytes);
}

bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            line += c;
            continue;
        }
        // Steps over the LF of a CR LF pair, so the pair counts as one line break.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        // Only the test trims; the entry is kept with its blanks, since a folder's name may begin
        // or end with one.
        if (!isBlank(line))
            lines.append(line);
        line.clear();
    }
    // A text without a final line break leaves its last line here, still to be added: "/a\n/b"
    // gives "/a" in the loop and "/b" now.
    if (!isBlank(line))
        lines.append(line);
    return lines;
}

QString fileError(const char* action, const QString& path, const QString& reason) {
    return QString::fromLatin1(action) + QStringLiteral(" \"") + path + QStringLiteral("\". ") +
           reason;
}

} // namespace

QStringList readFolderList(const QString& path) {
    QFile file(path);
    // Asked before opening, so that a missing file gives an empty list and only a file that is
    // there can raise the error.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(fileError("Cannot open file", path, file.errorString()));
    return parseFolderList(file.readAll());
}

QStringList parseFolderList(const QByteArray& fileBytes) {
    return splitLines(decodeFolderList(fileBytes));
}

void writeFolderList(const QString& path, const QStringList& folders) {
    QString text;
    // The break after the last entry adds nothing on reading, as splitLines drops the blank rest.
    for (const QString& folder : folders)
        text += folder + QStringLiteral("\r\n");
    const QByteArray bytes = encodeSystemText(text);
    QString reason;
    if (!replaceFileAtomically(path, bytes, &reason, FileAccess::OwnerOnly))
        throw AppError(fileError("Cannot create file", path, reason));
}

std::optional<QString> folderEntryProblem(const QString& folder) {
    if (isBlank(folder))
        return QStringLiteral("La lista de carpetas tiene una línea en blanco: no se copia ni se "
                              "verifica nada por ella");
    if (!folder.startsWith(u'/'))
        return QStringLiteral(
                   "La carpeta «%1» de la lista no es una ruta completa (que "
                   "empiece por /): no se copia ni se verifica. Quítela y añada la carpeta con "
                   "«Añadir»")
            .arg(folder);
    return std::nullopt;
}
