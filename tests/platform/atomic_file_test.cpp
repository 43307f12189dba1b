// The atomic replacement under the INI and folder-list writers, with a write that fails on cue
// (a file-size limit works for root too) and the permissions each kind of file gets.
#include "common/errors.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "support/no_file_growth.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks that replacing a file either completes or leaves the old bytes in place, first through
// replaceFileAtomically() and then through IniFile::writeString(). Each failure test writes a
// file, attempts the change while a NoFileGrowth object is alive, and reads the directory after
// that scope has closed. The last test compares permissions before and after INI writes under both
// FileAccess modes. Every test works in its own temporary directory.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Group and other bits only. QFile::permissions() may also report bits for the current user, which
// say nothing about access by others, so results are masked before they are compared.
constexpr QFileDevice::Permissions othersBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

class AtomicFileTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        // The marker keeps a file that cannot be opened distinct from an empty one, which reads as
        // an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        // A fatal assertion returns from this helper only, not from the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList entries() const {
        // Hidden entries are included so that a leftover temporary file with a leading dot is seen
        // too.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QFileDevice::Permissions permissions(const QString& name) const {
        return QFile(path(name)).permissions();
    }

    QTemporaryDir dir;
};

TEST_F(AtomicFileTest, AWriteThatFailsLeavesTheOldFileAndNoTemporaryFile) {
    write(QStringLiteral("Quorvane.conf"), "[Quorvane]\nuser=ana\n");
    const QStringList before = entries();
    QString reason;
    // Starts as true, so the check below passes only if the call itself returned false.
    bool replaced = true;
    {
        // The limit lasts until the closing brace, so the checks that follow run without it.
        const NoFileGrowth full;
        replaced = replaceFileAtomically(path(QStringLiteral("Quorvane.conf")),
                                         "[Quorvane]\nuser=otro\n", &reason);
    }
    EXPECT_FALSE(replaced);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(read(QStringLiteral("Quorvane.conf")), QByteArray("[Quorvane]\nuser=ana\n"));
    EXPECT_EQ(entries(), before);
}

TEST_F(AtomicFileTest, AnIniWriteThatFailsThrowsAndKeepsEveryKey) {
    write(QStringLiteral("Quorvane.conf"), "; ours\r\n[Quorvane]\r\nuser=ana\r\ndias=5\r\n");
    // Built before the limit and used again after it: a failed write must leave the object usable.
    const IniFile ini(path(QStringLiteral("Quorvane.conf")), FileAccess::OwnerOnly);
    {
        const NoFileGrowth full;
        // Here failure arrives as an AppError, unlike the false and reason text of
        // replaceFileAtomically().
        EXPECT_THROW(ini.writeString(QStringLiteral("Quorvane"), QStringLiteral("user"),
                                     QStringLiteral("otro")),
                     AppError);
    }
    EXPECT_EQ(read(QStringLiteral("Quorvane.conf")),
              QByteArray("; ours\r\n[Quorvane]\r\nuser=ana\r\ndias=5\r\n"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Quorvane.conf")});

    // Once the disk has room again the same write goes through.
    ini.writeString(QStringLiteral("Quorvane"), QStringLiteral("user"), QStringLiteral("otro"));
    // Only the value of user changes; the comment line, the key order and the CRLF endings stay as
    // they were.
    EXPECT_EQ(read(QStringLiteral("Quorvane.conf")),
              QByteArray("; ours\r\n[Quorvane]\r\nuser=otro\r\ndias=5\r\n"));
}

TEST_F(AtomicFileTest, PrivateFilesAreTheOwnersAloneOthersKeepTheirPermissions) {
    write(QStringLiteral("wide-secret.conf"), "[Quorvane]\npass = abc\n");
    // Set explicitly to owner read and write plus read for everyone else, so the process umask
    // does not decide the starting point.
    QFile(path(QStringLiteral("wide-secret.conf")))
        .setPermissions(ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    write(QStringLiteral("version.ini"), "[Quorvane]\nversion=1\n");
    QFile(path(QStringLiteral("version.ini")))
        .setPermissions(ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const struct {
        const char* name;
        QString file;
        FileAccess access;
        bool othersMayRead;
    } cases[] = {
        {"a new private file", QStringLiteral("new.conf"), FileAccess::OwnerOnly, false},
        {"a private file that was readable by others", QStringLiteral("wide-secret.conf"),
         FileAccess::OwnerOnly, false},
        {"a file that keeps its permissions", QStringLiteral("version.ini"),
         FileAccess::KeepOrDefault, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile(path(c.file), c.access)
            .writeString(QStringLiteral("Quorvane"), QStringLiteral("user"), QStringLiteral("ana"));
        // The mask leaves nonzero if group or others have any right at all, so a private file must
        // have none, not merely lack read access.
        EXPECT_EQ((permissions(c.file) & othersBits) != 0, c.othersMayRead);
        EXPECT_EQ(permissions(c.file) & ownerOnly, ownerOnly);
    }
    // Tightening the permissions must not cost content: the key that was there before user was
    // written is kept, with its spacing.
    EXPECT_TRUE(read(QStringLiteral("wide-secret.conf")).contains("pass = abc"));
}

} // namespace
