// What a folder holds reaches the account and comes back as it was, against the real daemon, a
// plain WebDAV account (no modification times, no hashes) and the built program: a change
// that keeps the size, links, empty folders and Linux names with ":" and "\"; what cannot be
// copied is named, and a restore names the existing files it leaves alone.
#include "backup_program.h"

#include "backup/copy_marks.h"
#include "backup/run_history.h"
#include "support/file_mode.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace {

constexpr int runLimitMs = 120000;

// A link's target as it is written in the link; "<no link>" for anything else.
QString linkTarget(const QString& path) {
    std::error_code error;
    // The overload with an error code does not throw: a missing path or an ordinary file sets the
    // error instead. The target is returned as stored, so a relative one stays relative.
    const auto target = std::filesystem::read_symlink(QFile::encodeName(path).toStdString(), error);
    return error ? QStringLiteral("<no link>") : QFile::decodeName(target.c_str());
}

// Each test gets its own account, endpoint and program folder. Within a test the program folder is
// kept between runs, so the history and the copy marks of one run are there for the next.
class FaithfulCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running at all.
        ASSERT_TRUE(program.installed()) << "the built program is missing: " QUORVANE_BUILD_DIR;
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(restored.isValid());
        ASSERT_TRUE(account.start());
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
    }

    // Only the folder list is written anew; the settings from SetUp stay. Returns the exit code,
    // or -1 when the run did not end normally in time.
    int backUp(const QStringList& folders) {
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(folders));
        return program.runToEnd({QStringLiteral("/Backup")}, runLimitMs);
    }

    RunOutcome lastRun() {
        const RunHistory history =
            parseRunHistory(program.folder.read(QStringLiteral("Historial.jsonl")));
        // An empty history gives a default outcome instead of reading front() of an empty list;
        // the checks on its contents then show that no run was recorded.
        return history.runs.empty() ? RunOutcome{} : history.runs.front();
    }

    WebDavServer account{accountUser, accountPassword};
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    QTemporaryDir source;
    QTemporaryDir restored;
    // Declared last, so it is destroyed first: a program still running is stopped while the
    // account and the endpoint are still there.
    BackupProgram program;
};

// Three runs over one folder: the first copies everything, the second must send two files changed
// without a change of size, and the third must send nothing.
TEST_F(FaithfulCopy, AChangeThatKeepsTheSizeArrivesAtTheNextRun) {
    const QString tree = source.filePath(QStringLiteral("Música"));
    const QByteArray song = randomBytes(3 * 1000 * 1000);
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/it's.txt"), "a"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/canción.mp3"), song));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/viejo.txt"), "sin cambios"));
    // Written moments before the first run, the file would fall within the minute that is sent
    // again, and its 11 bytes would spoil the exact count after the second run.
    ASSERT_TRUE(ageFile(tree + QStringLiteral("/viejo.txt")));
    ASSERT_EQ(backUp({tree}), 0) << program.messages().toStdString();
    ASSERT_EQ(treeDigest(backedUpFolder(account, tree)), treeDigest(tree));

    // Same sizes, new bytes; the server keeps no time nor hash to tell.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/it's.txt"), "b"));
    QByteArray newSong = song;
    // Inverting the bits of one byte is certain to change it, which a new random byte would not
    // be, and the length stays the same.
    newSong[1000] = static_cast<char>(~newSong[1000]);
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/canción.mp3"), newSong));
    ASSERT_EQ(backUp({tree}), 0) << program.messages().toStdString();
    EXPECT_EQ(treeDigest(backedUpFolder(account, tree)), treeDigest(tree));
    const RunOutcome second = lastRun();
    EXPECT_TRUE(second.good()) << second.report.toStdString();
    // One byte of "it's.txt" and the 3,000,000 of the song make 3,000,001; any other file sent
    // again would raise the number.
    EXPECT_EQ(second.bytes, 1 + newSong.size()) << "the unchanged old file is not sent again";
    const QStringList lines = reportLines(second.report);
    const QString folderLine = QStringLiteral("1.- Haciendo sync/copy de ") + tree;
    ASSERT_GE(lines.size(), 7) << second.report.toStdString();
    EXPECT_EQ(lines[1],
              folderLine + QStringLiteral(" (2 archivos cambiados o por enviar de nuevo)"))
        << second.report.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Inicio: "))) << second.report.toStdString();
    EXPECT_EQ(lines[4], folderLine + QStringLiteral(" (el resto, por tamaño)"));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Inicio: "))) << second.report.toStdString();

    // A third run with nothing changed sends nothing: the files sent by the second are found
    // equal on the account, whatever time it gives them.
    ASSERT_TRUE(ageFile(tree + QStringLiteral("/it's.txt")));
    ASSERT_TRUE(ageFile(tree + QStringLiteral("/canción.mp3")));
    ASSERT_EQ(backUp({tree}), 0) << program.messages().toStdString();
    EXPECT_EQ(lastRun().bytes, 0) << lastRun().report.toStdString();

    const QString marks = program.folder.file(QStringLiteral("Quorvane.copias"));
    QString problem;
    // The marks are kept by local folder path, so the folder has one entry even after three runs.
    // The file must be readable and writable by its owner alone.
    EXPECT_EQ(readCopyMarks(marks, &problem).count(tree), 1u) << problem.toStdString();
    EXPECT_EQ(fileMode(marks), 0600);
}

TEST_F(FaithfulCopy, LinksEmptyFoldersAndLinuxNamesComeBackAsTheyWere) {
    QTemporaryDir elsewhere; // a link points out of the folder: never followed
    ASSERT_TRUE(writeTreeFile(elsewhere.filePath(QStringLiteral("ajeno.txt")), "no se copia"));
    // One name has a colon and the other a backslash, both ordinary characters in a Linux file
    // name. Both folders go into the same run.
    const QStringList trees{source.filePath(QStringLiteral("Proyecto:beta")),
                            source.filePath(QStringLiteral("dir con \\ barra"))};
    for (const QString& tree : trees) {
        ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/f.txt"), "hola"));
        ASSERT_TRUE(QDir(tree).mkpath(QStringLiteral("vacía/más vacía")));
        // The first link is relative and stays inside the folder, the second is absolute and leads
        // out of it. Both targets must come back exactly as written.
        ASSERT_TRUE(QFile::link(QStringLiteral("f.txt"), tree + QStringLiteral("/enlace")));
        ASSERT_TRUE(QFile::link(elsewhere.path(), tree + QStringLiteral("/Trabajo")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/cola")).constData(), 0600), 0);
    }
    // A pipe holds no data: named, not counted as an error.
    ASSERT_EQ(backUp(trees), 0) << program.messages().toStdString();
    const RunOutcome outcome = lastRun();
    const auto posts = endpoint.requests();
    // One run sends one notification, even with two folders. The assertion also guards front()
    // below.
    ASSERT_EQ(posts.size(), 1u);
    // The second field of the form holds the report text.
    const QString posted = decodeForm(posts.front().body).at(1).second;
    for (const QString& tree : trees) {
        SCOPED_TRACE(tree.toStdString());
        EXPECT_TRUE(posted.contains(QStringLiteral("No copiado: %1/cola (tubería)").arg(tree)))
            << posted.toStdString();
        const QString copied = backedUpFolder(account, tree);
        // rclone stores a link as a small text file with this suffix, whose content is the link's
        // target. The check further down for "ajeno.txt" shows that the linked folder was not
        // copied in its place.
        EXPECT_EQ(fileBytes(copied + QStringLiteral("/enlace.rclonelink")), "f.txt");
        EXPECT_EQ(fileBytes(copied + QStringLiteral("/Trabajo.rclonelink")),
                  elsewhere.path().toUtf8());
        EXPECT_TRUE(QFileInfo(copied + QStringLiteral("/vacía/más vacía")).isDir());
        EXPECT_FALSE(QFileInfo::exists(copied + QStringLiteral("/Trabajo/ajeno.txt")));
    }
    EXPECT_TRUE(outcome.good()) << outcome.report.toStdString();

    // Both restores go to the same destination; each tree lands in a subfolder with its own name,
    // so they do not mix.
    for (const QString& tree : trees) {
        SCOPED_TRACE(tree.toStdString());
        EXPECT_EQ(
            program.runToEnd({QStringLiteral("/Restaurar"), tree, restored.path()}, runLimitMs), 0)
            << program.messages().toStdString();
        const QString back = restored.filePath(QFileInfo(tree).fileName());
        EXPECT_EQ(fileBytes(back + QStringLiteral("/f.txt")), "hola");
        EXPECT_EQ(linkTarget(back + QStringLiteral("/enlace")), QStringLiteral("f.txt"));
        EXPECT_EQ(linkTarget(back + QStringLiteral("/Trabajo")), elsewhere.path());
        EXPECT_TRUE(QFileInfo(back + QStringLiteral("/vacía/más vacía")).isDir());
    }
}

// Covers four states of a file at restore time: changed with the same size, changed with another
// size, identical, and missing. The two changed ones must be kept and named, and the missing one
// must come back.
TEST_F(FaithfulCopy, RestoreIntoAFolderHoldingChangedFilesNamesThem) {
    const QString tree = source.filePath(QStringLiteral("Docs"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/it's.txt"), "a"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/sub/más largo.txt"), "corto"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/perdido.txt"), "perdido"));
    ASSERT_EQ(backUp({tree}), 0) << program.messages().toStdString();

    // "a" becomes "b", so a comparison by size alone would take this file for identical to the
    // copy.
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/it's.txt"), "b"));
    ASSERT_TRUE(writeTreeFile(tree + QStringLiteral("/sub/más largo.txt"), "bastante más largo"));
    ASSERT_TRUE(QFile::remove(tree + QStringLiteral("/perdido.txt")));

    // The destination is the parent of the tree, so the restore lands on the original folder
    // itself and meets the files that are still there.
    EXPECT_EQ(program.runToEnd({QStringLiteral("/Restaurar"), tree, source.path()}, runLimitMs), 0)
        << program.messages().toStdString();
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/it's.txt")), "b") << "never overwritten";
    EXPECT_EQ(fileBytes(tree + QStringLiteral("/perdido.txt")), "perdido");
    // Skipping empty parts makes the last element the last line with text, even though the output
    // ends in a line break.
    const QStringList lines = program.messages().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The whole sentence is compared, so the count of 2 also shows that the identical "igual.txt"
    // and the restored "perdido.txt" are not listed as left alone.
    EXPECT_EQ(
        lines.back(),
        QStringLiteral("Restauración terminada: %1. Quedaron sin restaurar 2 archivos que "
                       "ya existían y son distintos de la copia: it's.txt, sub/más largo.txt.")
            .arg(tree))
        << program.messages().toStdString();
}

} // namespace
