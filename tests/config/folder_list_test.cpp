/*
 * Checks how a folder list is read from disk, written back and judged entry by entry. The list
 * tests share a fixture with a temporary directory and a list path inside it, and the main table
 * sends raw bytes through readFolderList, then hands the result to writeFolderList over the same
 * file. A case therefore pins both the parsed entries and the normalised bytes. The other tests
 * cover file permissions, the message for a refused entry, and a list that is missing, cannot be
 * opened or cannot be created.
 */
#include "config/folder_list.h"

#include "common/errors.h"
#include "config_test_helpers.h"
#include "support/file_mode.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::Gt;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace {

class FolderListFile : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Must stay below dir, because its initialiser calls dir.filePath and members are initialised
    // in declaration order. It is only a name: no file exists there until a test makes one.
    QString path = dir.filePath(QStringLiteral("Quorvane.lst"));
};

// WriteBom is needed because the encoder adds no byte order mark by default. encode() gives a lazy
// proxy, and returning it as QByteArray runs the conversion while encoder is still alive.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// bytes is the file as found and savedBack the file after one read and save. "/a\n/b\n" gives the
// entries /a and /b and is saved as "/a\r\n/b\r\n".
struct ReadCase {
    const char* name;
    QByteArray bytes;
    QStringList expected;
    QByteArray savedBack;
};

TEST_F(FolderListFile, ReadsEveryLineAndSavesWithCrLfInTheSystemCodePage) {
    const QString accented = QString::fromUtf8("/home/ana/Música");
    const QByteArray accentedUtf8 = accented.toUtf8();
    const ReadCase cases[] = {
        {"CR LF after each line",
         "C:\\a\r\n/home/b\r\n",
         {"C:\\a", "/home/b"},
         "C:\\a\r\n/home/b\r\n"},
        {"no final line break", "/a\r\n/b", {"/a", "/b"}, "/a\r\n/b\r\n"},
        {"LF breaks", "/a\n/b\n", {"/a", "/b"}, "/a\r\n/b\r\n"},
        {"CR breaks", "/a\r/b\r", {"/a", "/b"}, "/a\r\n/b\r\n"},
        // Taken as entries they once had the daemon copy the folder it runs in.
        {"empty lines are no entries", "/a\r\n\r\n\n/b", {"/a", "/b"}, "/a\r\n/b\r\n"},
        {"one empty line", "\r\n", {}, ""},
        {"lines of blanks are no entries", "/a\r\n \t \r\n\t\n   ", {"/a"}, "/a\r\n"},
        {"a blank last line without a break", "/a\r\n  ", {"/a"}, "/a\r\n"},
        {"blanks around a path stay part of it", " /a \r\n", {" /a "}, " /a \r\n"},
        {"empty file", "", {}, ""},
        {"UTF-8 with BOM",
         "\xEF\xBB\xBF" + accentedUtf8 + "\r\n",
         {accented},
         accentedUtf8 + "\r\n"},
        {"UTF-16 LE with BOM",
         utf16(accented + "\r\n/b", QStringConverter::Utf16LE),
         {accented, "/b"},
         accentedUtf8 + "\r\n/b\r\n"},
        {"UTF-16 BE with BOM",
         utf16(accented + "\n", QStringConverter::Utf16BE),
         {accented},
         accentedUtf8 + "\r\n"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the file of the one before, and the save then overwrites the input.
        // For "\r\n" the list is empty, so the save has to cut the two bytes down to none.
        writeFileBytes(path, c.bytes);
        const QStringList folders = readFolderList(path);
        EXPECT_EQ(folders, c.expected);
        writeFolderList(path, folders);
        EXPECT_EQ(readFileBytes(path), c.savedBack);
    }
}

TEST_F(FolderListFile, ReadsAListSavedAsUnicodeByNotepad) {
    const QStringList folders =
        readFolderList(QStringLiteral(QUORVANE_FIXTURES "/config/folders_utf16le.lst"));
    EXPECT_EQ(folders, (QStringList{QString::fromUtf8("C:\\Users\\Ana\\Fotos año 2023"),
                                    QString::fromUtf8("D:\\Música")}));
}

// The list names the user's folders: nobody else on the computer may read it, whatever the
// umask, and a list once saved with looser permissions is made private again.
TEST_F(FolderListFile, IsSavedReadableByItsOwnerOnly) {
    writeFolderList(path, {"/home/ana/Privado"});
    EXPECT_EQ(fileMode(path), 0600);

    // The file already exists by now, so a mode applied only on creation would leave it at 0644.
    ASSERT_TRUE(setFileMode(path, 0644));
    writeFolderList(path, {"/home/ana/Privado", "/home/ana/Otra"});
    EXPECT_EQ(fileMode(path), 0600);
}

// What a run copies must be a folder the user chose, never the folder the daemon happens to run
// in: a blank entry or a path that does not start at "/" is refused with the reason.
TEST(FolderEntryProblem, OnlyAFullPathIsAFolderToCopy) {
    const QString blank = "La lista de carpetas tiene una línea en blanco: no se copia ni se "
                          "verifica nada por ella";
    // The entry is quoted exactly as given, so " /home/ana" must show its leading blank in the
    // message.
    const auto relative = [](const QString& entry) {
        return "La carpeta «" + entry +
               "» de la lista no es una ruta completa (que empiece por /): no se copia ni se "
               "verifica. Quítela y añada la carpeta con «Añadir»";
    };
    // nullopt means the entry is accepted. Only the start of the path decides: a blank after
    // "Fotos" passes, while a blank before the slash is refused.
    const struct {
        const char* name;
        QString entry;
        std::optional<QString> problem;
    } cases[] = {
        {"a full path", "/home/ana/Documentos", std::nullopt},
        {"the root", "/", std::nullopt},
        {"a full path with a space before its end", "/home/ana/Fotos ", std::nullopt},
        {"empty", "", blank},
        {"blanks only", " \t ", blank},
        {"a name", "Documentos", relative("Documentos")},
        {"the home sign", "~/Fotos", relative("~/Fotos")},
        {"the current folder", ".", relative(".")},
        {"a parent", "../otra", relative("../otra")},
        {"a blank before the slash", " /home/ana", relative(" /home/ana")},
        {"a Windows drive", "C:\\Datos", relative("C:\\Datos")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderEntryProblem(c.entry), c.problem);
    }
}

TEST_F(FolderListFile, MissingFileIsAnEmptyList) {
    // Nothing was written to path, so this also shows that a missing file does not throw, unlike
    // one that exists and cannot be opened.
    EXPECT_TRUE(readFolderList(path).isEmpty());
}

TEST_F(FolderListFile, UnreadableFileNamesThePathAndTheReason) {
    // A directory under the list's name exists but cannot be opened as a file, even by root, whom
    // permission bits would not stop.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.lst")));
    const std::string prefix = QString("Cannot open file \"" + path + "\". ").toStdString();
    // The prefix and, after it, the reason.
    EXPECT_THAT([&] { readFolderList(path); },
                ThrowsMessage<AppError>(AllOf(StartsWith(prefix), SizeIs(Gt(prefix.size())))));
}

TEST_F(FolderListFile, FailedSaveNamesThePathAndTheReason) {
    // The folder "gone" is never created, so the file cannot be created in it.
    const QString missingFolder = dir.filePath(QStringLiteral("gone/Quorvane.lst"));
    const std::string prefix =
        QString("Cannot create file \"" + missingFolder + "\". ").toStdString();
    // The prefix and, after it, the reason.
    EXPECT_THAT([&] { writeFolderList(missingFolder, {"/new"}); },
                ThrowsMessage<AppError>(AllOf(StartsWith(prefix), SizeIs(Gt(prefix.size())))));
}

} // namespace
