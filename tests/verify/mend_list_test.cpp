/*
 * Tests the list of files that a verification found different and a later run has to send again.
 * The list is written, read, shortened as files are sent and removed once empty. The tests also
 * cover a damaged list, which plain reading refuses and takeMendList sets aside under another
 * name, and the merging of an old list with the findings of a new verification.
 */
#include "verify/mend_list.h"

#include "support/file_mode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MendList : public ::testing::Test {
  protected:
    QString path() const { return dir.filePath(QStringLiteral("Quorvane.reparar")); }
    // A failed read is reported with its reason but does not stop the test, as EXPECT goes on. A
    // missing file counts as success with an empty list, which the first test relies on after the
    // last entry is sent.
    std::vector<FileDifference> read() const {
        std::vector<FileDifference> files;
        QString reason;
        EXPECT_TRUE(readMendList(path(), files, &reason)) << reason.toStdString();
        return files;
    }

    QTemporaryDir dir;
    // One entry of each kind, with quotes and a line break in the names, so that writing and
    // reading must escape and restore them.
    const std::vector<FileDifference> found{
        {"/home/ana/Fotos", "2024/playa \"1\".jpg", DifferenceKind::Content},
        {"/home/ana/Fotos", "falta.png", DifferenceKind::Missing},
        {"/srv/datos", "línea\nnueva.txt", DifferenceKind::Size},
    };
};

TEST_F(MendList, KeepsTheFilesForTheOwnerOnlyAndForgetsWhatWasSent) {
    QString reason;
    ASSERT_TRUE(writeMendList(path(), found, &reason)) << reason.toStdString();
    EXPECT_EQ(fileMode(path()), 0600);
    EXPECT_EQ(read(), found);

    // A verification meanwhile found one more; the run sent the first two.
    std::vector<FileDifference> more = found;
    more.push_back({"/srv/datos", "otro.txt", DifferenceKind::Content});
    ASSERT_TRUE(writeMendList(path(), more, &reason));
    // Only the entries named as sent are taken out of what the file holds now. Of the four, the
    // third and the fourth stay, so the one added meanwhile is not lost.
    ASSERT_TRUE(updateMendList(path(), {found[0], found[1]}, {}, &reason)) << reason.toStdString();
    EXPECT_EQ(read(), (std::vector<FileDifference>{found[2], more[3]}));

    ASSERT_TRUE(updateMendList(path(), more, {}, &reason));
    EXPECT_FALSE(QFile::exists(path())) << "nothing left to send: no file";
    EXPECT_TRUE(read().empty());
}

TEST_F(MendList, ADamagedListIsAnErrorAndNothingIsSent) {
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut short", "[{\"carpeta\":\"/a\",\"archivo\":\"b\",\"difer"},
        {"not a list", "{\"carpeta\":\"/a\"}"},
        {"unknown kind", "[{\"carpeta\":\"/a\",\"archivo\":\"b\",\"diferencia\":\"otra\"}]"},
        {"no file name", "[{\"carpeta\":\"/a\",\"diferencia\":\"content\"}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // Starts with an entry so that the check below proves a failed read empties the vector,
        // and a caller cannot go on with old entries.
        std::vector<FileDifference> files{found[0]};
        QString reason;
        EXPECT_FALSE(readMendList(path(), files, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(files.empty());
        // The update has to read the list before it can shorten it, so damage stops it, and the
        // file must survive.
        EXPECT_FALSE(updateMendList(path(), found, {}, &reason));
        EXPECT_TRUE(QFile::exists(path())) << "a list that cannot be read is left for a look";
    }
}

// A run or a verification that would write the list sets a damaged one aside, as it was, and
// says where; a list it cannot read at all is left where it is.
TEST_F(MendList, ADamagedListTakenForUseIsSetAsideAndSaid) {
    const QByteArray damaged = "[{\"carpeta\":\"/a\",\"archivo\":\"b\",\"difer";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    // Closed so that the bytes are on disk and no handle is open on the file when it is moved
    // aside.
    file.close();
    std::vector<FileDifference> files{found[0]};
    QString notice;
    QString reason;
    ASSERT_TRUE(takeMendList(path(), files, &notice, &reason)) << reason.toStdString();
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(QFile::exists(path()));
    // The pattern leaves the end of the name open; the test asks for exactly one such file, with
    // the same bytes, and for a notice that names both paths.
    const QStringList aside =
        QDir(dir.path()).entryList({QStringLiteral("Quorvane.reparar.danado-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(notice.contains(path()) && notice.contains(dir.filePath(aside[0])))
        << notice.toStdString();

    // Taken again: nothing left to set aside, and what is written now reads back.
    notice.clear();
    ASSERT_TRUE(writeMendList(path(), found, &reason));
    ASSERT_TRUE(takeMendList(path(), files, &notice, &reason));
    EXPECT_EQ(files, found);
    EXPECT_TRUE(notice.isEmpty());

    // A folder under the list's name exists but cannot be opened as a file. That is a failure to
    // read and not a damaged content, so the call fails and the folder keeps its name.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Quorvane.reparar")));
    EXPECT_FALSE(takeMendList(path(), files, &notice, &reason)) << "unreadable, not damaged";
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(notice.isEmpty());
}

TEST_F(MendList, AFolderThatCouldNotBeVerifiedKeepsItsFiles) {
    const std::vector<FileDifference> newlyFound{
        {"/home/ana/Fotos", "otra.png", DifferenceKind::Size}};
    // "/srv/datos" could not be verified, so its old entry stays. The two old entries of
    // "/home/ana/Fotos" go, because that folder was verified and they were not found again. New
    // findings come before the kept ones.
    EXPECT_EQ(listAfterVerification(found, newlyFound, {"/srv/datos"}),
              (std::vector<FileDifference>{newlyFound[0], found[2]}));
    EXPECT_EQ(listAfterVerification(found, {}, {}), std::vector<FileDifference>{})
        << "a clean verification leaves nothing to send";
}

} // namespace
