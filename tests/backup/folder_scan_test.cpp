// The walk before a folder's copy: what it records, what it leaves out, and which files count as
// changed since the last good copy.
#include "backup/folder_scan.h"

#include "support/print_qstring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Makes the parent folders first, because opening a file for writing does not create them: for
// "/t/d/sub/b.tmp" the section before the last slash is "/t/d/sub". A failed mkpath shows up as a
// failed open, and a short write gives false too.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Sorted, so a comparison does not depend on the order in which the walk meets the names.
QStringList paths(const FolderScan& scan) {
    QStringList all;
    for (const ScannedEntry& entry : scan.entries)
        all << entry.path;
    all.sort();
    return all;
}

// Runs `check` as a user other than root, where root reads every file: in a child that gives up
// root for "nobody"; its exit status says whether every check held.
bool holdsWithoutRoot(const std::function<bool()>& check) {
    // Without root the permissions already apply, so the check runs in this process and no child
    // is needed.
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    // The child has to end in _exit: returning would run the remaining tests a second time, and a
    // normal exit would run handlers and flush buffers that belong to the parent.
    if (child == 0) {
        // The group goes first, because once the user id is given up the process may no longer
        // change its group. Status 2 keeps this failure apart from a check that did not hold,
        // which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    // A plain exit with status 0 is what counts as held. A failed fork gives -1, and a child
    // killed by a signal has no exit status, so both come out false.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(FolderScan, RecordsFilesLinksAndFoldersAndLeavesOutWhatTheExclusionCovers) {
    QTemporaryDir root;
    const QString top = root.filePath(QStringLiteral("d"));
    ASSERT_TRUE(writeFile(top + QStringLiteral("/a.txt"), "abc"));
    ASSERT_TRUE(writeFile(top + QStringLiteral("/sub/b.tmp"), "x"));
    ASSERT_TRUE(writeFile(top + QStringLiteral("/cache/c.txt"), "x"));
    ASSERT_TRUE(writeFile(top + QStringLiteral("/sub/cache/d.txt"), "x"));
    ASSERT_TRUE(QDir(top).mkpath(QStringLiteral("vacía")));
    // The link stores the relative text "a.txt", five bytes, and the size checked at the end of
    // the test is the length of that text.
    ASSERT_TRUE(QFile::link(QStringLiteral("a.txt"), top + QStringLiteral("/enlace")));

    const struct {
        const char* name;
        QString exclude;
        QStringList expected;
        QString excluded; // the report's line of what was left out
    } cases[] = {
        {"nothing excluded",
         "",
         {"a.txt", "cache", "cache/c.txt", "enlace", "sub", "sub/b.tmp", "sub/cache",
          "sub/cache/d.txt", "vacía"},
         ""},
        {"a name pattern, in any folder",
         "*.tmp",
         {"a.txt", "cache", "cache/c.txt", "enlace", "sub", "sub/cache", "sub/cache/d.txt",
          "vacía"},
         "Excluidos por el patrón «*.tmp»: 1 archivo de " + top},
        {"a path from the top, its folder with it",
         "/cache/**",
         {"a.txt", "enlace", "sub", "sub/b.tmp", "sub/cache", "sub/cache/d.txt", "vacía"},
         "Excluidos por el patrón «/cache/**»: 1 carpeta de " + top},
        {"a folder pattern, anywhere",
         "cache/",
         {"a.txt", "enlace", "sub", "sub/b.tmp", "vacía"},
         "Excluidos por el patrón «cache/»: 2 carpetas de " + top},
        {"files and folders",
         "{*.tmp,enlace,cache}",
         {"a.txt", "sub", "vacía"},
         "Excluidos por el patrón «{*.tmp,enlace,cache}»: 2 archivos y 2 carpetas de " + top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderScan scan = scanFolder(top, c.exclude, 10);
        EXPECT_EQ(paths(scan), c.expected);
        EXPECT_EQ(excludedLine(top, c.exclude, scan), c.excluded);
    }
    // A scan with a null pattern, so the link is certain to be among the entries.
    const FolderScan scan = scanFolder(top, QString(), 10);
    const auto link = std::find_if(scan.entries.begin(), scan.entries.end(),
                                   [](const ScannedEntry& e) { return e.path == "enlace"; });
    // Has to stop the test here, since the checks below dereference the iterator.
    ASSERT_NE(link, scan.entries.end());
    EXPECT_EQ(link->kind, ScannedEntry::Kind::Link);
    EXPECT_EQ(link->size, 5) << "a link's size is its target's length";
    EXPECT_EQ(listedName(*link), QStringLiteral("enlace.rclonelink"));
}

TEST(FolderScan, NamesThatAreNoTextAreSetApartAsTheDaemonShowsThem) {
    QTemporaryDir root;
    // The path is kept as bytes and the files are made with ::open, because a QString cannot carry
    // a name that is not valid UTF-8 to the disk unchanged.
    const QByteArray top = QFile::encodeName(root.path());
    // 0xDF opens a two-byte character that the dot breaks off, so one byte is bad. E2 80 is a
    // three-byte character cut short, and here two replacements are expected, where a decoder that
    // replaces the broken sequence as a whole would give one. The third name is valid and must
    // stay an ordinary entry.
    for (const QByteArray& name :
         {QByteArray("gro\xdf.txt"), QByteArray("a\xe2\x80.txt"), QByteArray("ñandú.txt")}) {
        const int fd = ::open((top + '/' + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    FolderScan scan = scanFolder(root.path(), QString(), 10);
    scan.badNames.sort();
    EXPECT_EQ(scan.badNames,
              (QStringList{QStringLiteral("a\uFFFD\uFFFD.txt"), QStringLiteral("gro\uFFFD.txt")}))
        << "one replacement per byte, as the daemon writes them";
    EXPECT_EQ(paths(scan), QStringList{QStringLiteral("ñandú.txt")});
}

TEST(FolderScan, AFileThatCannotBeReadIsSetApart) {
    // QTemporaryDir makes a folder that its owner alone may enter, so it is opened to 0755 before
    // "nobody" has to walk it.
    QTemporaryDir root;
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("abierto.txt")), "x"));
    ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("cerrado.txt")), "x"));
    // Mode 0 shuts out the owner as well, but not root, which is why the scan below goes through
    // holdsWithoutRoot.
    ASSERT_EQ(
        ::chmod(QFile::encodeName(root.filePath(QStringLiteral("cerrado.txt"))).constData(), 0), 0);
    ::chmod(QFile::encodeName(root.filePath(QStringLiteral("abierto.txt"))).constData(), 0644);
    // The lambda answers with a bool instead of using EXPECT, because a failure noted in the
    // forked child would not reach the parent's test result.
    EXPECT_TRUE(holdsWithoutRoot([&] {
        const FolderScan scan = scanFolder(root.path(), QString(), 10);
        return scan.unreadable == QStringList{QStringLiteral("cerrado.txt")} &&
               paths(scan) == QStringList{QStringLiteral("abierto.txt")};
    }));
}

TEST(ChangedFiles, AreThoseModifiedSinceUnlessTheLastRecordHasThemAsTheyAre) {
    const QDateTime since(QDate(2026, 12, 1), QTime(10, 0));
    const QDateTime later = since.addSecs(30);
    // With the record, viejo.txt drops out for its age and igual.txt because size and time match.
    // "mismo tamaño.txt" has the same size but is one second newer than recorded, so it counts.
    // The link counts under its listed name, and the folder does not, however new it is.
    const std::vector<ScannedEntry> now{
        {"viejo.txt", ScannedEntry::Kind::File, 3, since.addDays(-1)},
        {"nuevo.txt", ScannedEntry::Kind::File, 3, later},
        {"igual.txt", ScannedEntry::Kind::File, 3, later},
        {"mismo tamaño.txt", ScannedEntry::Kind::File, 3, later.addSecs(1)},
        {"enlace", ScannedEntry::Kind::Link, 5, later},
        {"carpeta", ScannedEntry::Kind::Folder, 0, later},
    };
    // nuevo.txt and the link are missing here, and a recent entry without a record counts as
    // changed.
    const std::vector<ScannedEntry> recorded{
        {"igual.txt", ScannedEntry::Kind::File, 3, later},
        {"mismo tamaño.txt", ScannedEntry::Kind::File, 3, later},
    };
    // The result keeps the order of `now`, so the expected names are not sorted.
    EXPECT_EQ(changedFiles(now, since, &recorded),
              (QStringList{"nuevo.txt", "mismo tamaño.txt", "enlace.rclonelink"}));
    EXPECT_EQ(changedFiles(now, since, nullptr),
              (QStringList{"nuevo.txt", "igual.txt", "mismo tamaño.txt", "enlace.rclonelink"}))
        << "without a record, the time alone tells";
}

} // namespace
