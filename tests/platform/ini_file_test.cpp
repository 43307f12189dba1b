/*
 * Checks an INI reader and writer that works on one key at a time and leaves the rest of the file
 * byte for byte as it was. The fixture owns a temporary folder, a path in it and one IniFile on
 * that path; tests write raw bytes, call the object and compare a value or the whole file. The
 * object lives on while the file changes beneath it, so its reads must follow the current content.
 * Failures must arrive as AppError.
 */
#include "platform/ini_file.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

class IniFileOnDisk : public ::testing::Test {
  protected:
    // A fatal assertion leaves just this helper, not the test that called it.
    void write(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A fatal assertion needs a function that returns nothing, so a failed open is recorded here
    // and the comparison in the caller goes on with empty bytes.
    QByteArray contents() {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir;
    // Members are initialised in the order they are declared: the path needs the folder, and the
    // IniFile needs the path. Moving them apart would use a member before it exists.
    QString path = dir.filePath(QStringLiteral("settings.conf"));
    IniFile ini{path};
};

struct ReadCase {
    const char* name;
    QByteArray file;
    const char* key;
    std::optional<QString> expected; // nothing: the default comes back
};

// Lookup stops at the first matching section and the first matching key in it. Letter case is
// ignored for A to Z alone. From a value the outer blanks go first and then one pair of matching
// quotes, so ""x"" gives "x" and a lone opening quote stays. Lines that are neither a section nor
// a key are skipped, even an unclosed bracket.
TEST_F(IniFileOnDisk, ReadsOneKeyTheWayTheProfileFunctionsDo) {
    const ReadCase cases[] = {
        {"plain", "[Quorvane]\ntype=webdav\n", "type", "webdav"},
        {"blanks around '=' as the daemon writes", "[Quorvane]\npass = abc\n", "pass", "abc"},
        {"section and key in other letter case", "[quorVANE]\nTYPE=x\n", "type", "x"},
        {"only A to Z fold", "[Quorvane]\n\xC3\x84=1\n", "\xC3\xA4", std::nullopt},
        {"double quotes stripped", "[Quorvane]\nurl=\"https://a b\"\n", "url", "https://a b"},
        {"single quotes stripped", "[Quorvane]\nuser='ana'\n", "user", "ana"},
        {"one pair of quotes only", "[Quorvane]\nk=\"\"x\"\"\n", "k", "\"x\""},
        {"unmatched quote kept", "[Quorvane]\nk=\"x\n", "k", "\"x"},
        {"blanks around the value", "[Quorvane]\nk =  \t v w \t\n", "k", "v w"},
        {"empty value", "[Quorvane]\nk=\n", "k", ""},
        {"'=' inside the value", "[Quorvane]\nk=a=b\n", "k", "a=b"},
        {"first of two keys", "[Quorvane]\nk=1\nk=2\n", "k", "1"},
        {"first of two sections", "[Quorvane]\nk=1\n[Quorvane]\nk=2\n", "k", "1"},
        {"missing section", "[Other]\nk=v\n", "k", std::nullopt},
        {"key of the next section", "[Quorvane]\n[Other]\nk=v\n", "k", std::nullopt},
        {"key before any section", "k=v\n[Quorvane]\n", "k", std::nullopt},
        {"comments", "[Quorvane]\n;k=1\n#k=2\n", "k", std::nullopt},
        {"garbage lines", "[Quorvane]\n\x01\xFFjunk\n=x\n[unclosed\nk=v\n", "k", "v"},
        {"CR LF breaks", "[Quorvane]\r\nk=v\r\n", "k", "v"},
        {"last line without break", "[Quorvane]\nk=val", "k", "val"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[Quorvane]\nk=\xC3\xB1\n", "k", QString::fromUtf8("ñ")},
        {"empty file", "", "k", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        const QString key = QString::fromUtf8(c.key);
        // The default is a text that no case stores, so a key that is present but empty can be
        // told from a missing key.
        EXPECT_EQ(ini.readString("Quorvane", key, "<default>"), c.expected.value_or("<default>"));
    }
}

TEST_F(IniFileOnDisk, MissingFileReadsTheDefault) {
    EXPECT_EQ(ini.readString("Quorvane", "k", "<default>"), "<default>");
}

TEST_F(IniFileOnDisk, ValuesAreCutTo2047Characters) {
    // The first value has exactly the greatest length and must come back whole. The second is
    // quoted, and 2047 letters are expected from it, so the quotes are stripped before the cut;
    // otherwise the opening quote would take one place.
    write("[Quorvane]\nexact=" + QByteArray(2047, 'a') + "\nlong=\"" + QByteArray(3000, 'b') +
          "\"\n");
    EXPECT_EQ(ini.readString("Quorvane", "exact", ""), QString(2047, u'a'));
    EXPECT_EQ(ini.readString("Quorvane", "long", ""), QString(2047, u'b'));
}

struct IntegerCase {
    const char* name;
    const char* text;
    int expected;
};

// The whole text must be a number after blanks and quotes are gone, so 12abc gives the default and
// not 12. 99999999999 is beyond the 32-bit limit of 2147483647 and gives the default as well, not
// a wrapped value.
TEST_F(IniFileOnDisk, ReadsDecimalIntegersElseTheDefault) {
    const IntegerCase cases[] = {
        {"number", "300", 300},
        {"negative", "-3", -3},
        {"blanks", "  7  ", 7},
        {"quoted", "\"5\"", 5},
        {"word", "abc", -1},
        {"empty", "", -1},
        {"trailing text", "12abc", -1},
        {"beyond 32 bits", "99999999999", -1},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.name);
        write(QByteArray("[Quorvane]\nn=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("Quorvane", "n", -1), c.expected);
    }
}

struct WriteCase {
    const char* name;
    std::optional<QByteArray> before; // nothing: no file yet
    const char* key;
    QByteArray after;
};

// A replaced line loses the blanks around '=' but keeps its place. A new key goes right after the
// section's last key, ahead of trailing comments and blank lines, and uses the file's own line
// break. An unfinished last line gets a break before anything is added, so a=1 cannot run into
// type=new; when that last line is itself replaced, it stays without one.
TEST_F(IniFileOnDisk, WritesOneKeyAndKeepsEveryOtherLine) {
    const WriteCase cases[] = {
        {"replaced in place",
         "; note\n[Quorvane]\ntype = webdav\npass = secret\n\n[Other]\ntype=x\n", "type",
         "; note\n[Quorvane]\ntype=new\npass = secret\n\n[Other]\ntype=x\n"},
        {"replaced in other letter case", "[QUORVANE]\nTYPE=a\n", "type", "[QUORVANE]\ntype=new\n"},
        {"added after the last key of the section", "[Quorvane]\na=1\n;note\n\n[Other]\nb=2\n",
         "type", "[Quorvane]\na=1\ntype=new\n;note\n\n[Other]\nb=2\n"},
        {"added to an empty section", "[Quorvane]\n[Other]\n", "type",
         "[Quorvane]\ntype=new\n[Other]\n"},
        {"added to the first of two sections", "[Quorvane]\na=1\n[Quorvane]\ntype=2\n", "type",
         "[Quorvane]\na=1\ntype=new\n[Quorvane]\ntype=2\n"},
        {"section appended", "[Other]\ntype=2\n", "type",
         "[Other]\ntype=2\n[Quorvane]\ntype=new\n"},
        {"new file", std::nullopt, "type", "[Quorvane]\ntype=new\n"},
        {"empty file", "", "type", "[Quorvane]\ntype=new\n"},
        {"CR LF kept", "[Quorvane]\r\na=1\r\n", "type", "[Quorvane]\r\na=1\r\ntype=new\r\n"},
        {"UTF-8 BOM kept", "\xEF\xBB\xBF[Quorvane]\n", "type",
         "\xEF\xBB\xBF[Quorvane]\ntype=new\n"},
        {"garbage bytes kept", "[Quorvane]\n\x01\xFF\xFE junk\ntype=1\n", "type",
         "[Quorvane]\n\x01\xFF\xFE junk\ntype=new\n"},
        {"cut last key replaced", "[Quorvane]\ntype=web", "type", "[Quorvane]\ntype=new"},
        {"cut last line ended before the new key", "[Quorvane]\na=1", "type",
         "[Quorvane]\na=1\ntype=new\n"},
        {"cut file ended before the new section", "[Other]\nb", "type",
         "[Other]\nb\n[Quorvane]\ntype=new\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file must go, or the case with no file yet would start from old
        // content.
        QFile::remove(path);
        if (c.before)
            write(*c.before);
        ini.writeString("Quorvane", c.key, "new");
        EXPECT_EQ(contents(), c.after);
        EXPECT_EQ(ini.readString("Quorvane", c.key, ""), "new");
    }
}

TEST_F(IniFileOnDisk, WriteKeepsThePermissionsAndLeavesNoTemporaryFile) {
    write("[Quorvane]\n");
    namespace fs = std::filesystem;
    // Mode 0640 is unlikely to be what a new file gets by default, so a write that swaps in a
    // fresh file without copying the mode shows up here.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path.toStdString(), mode);
    ini.writeString("Quorvane", "user", "ana");
    EXPECT_EQ(fs::status(path.toStdString()).permissions(), mode);
    // Hidden files are listed too, because a temporary file may well have a name that starts with
    // a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.conf"});
}

TEST_F(IniFileOnDisk, LineBreakInAValueIsRefusedAndTheFileKept) {
    write("[Quorvane]\nuser=ana\n");
    // Written as it is, this value would end its line and add a second key, pass=forged. It must
    // be refused before the file is touched.
    EXPECT_THROW(ini.writeString("Quorvane", "user", "x\npass=forged"), AppError);
    EXPECT_EQ(contents(), "[Quorvane]\nuser=ana\n");
}

TEST_F(IniFileOnDisk, FailedWriteNamesTheFile) {
    const QString missingFolder = dir.filePath(QStringLiteral("gone/settings.conf"));
    const QString folderInTheWay = dir.filePath(QStringLiteral("folder.conf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.conf")));
    // Two different causes give the same message: a parent folder that does not exist, which must
    // not be created silently, and a folder that has the file's own name.
    for (const QString& target : {missingFolder, folderInTheWay}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_THAT(
            [&] { IniFile(target).writeString("Quorvane", "user", "ana"); },
            ThrowsMessage<AppError>(StrEq(QString("Unable to write to " + target).toStdString())));
    }
}

} // namespace
