/*
 * Checks how files that cannot be copied, pipes and sockets, are found in a folder and reported.
 * The fixture builds a real tree on disk with one of each, plus links that lead outside it. The
 * walk returns the full count and a list of names cut at a limit, and two helpers turn these into
 * report lines. Exclusion patterns go through the walk as well, and the matching of a single name
 * against a pattern is tested by itself. The fixture needs a system with POSIX pipes and Unix
 * sockets.
 */
#include "backup/special_files.h"

#include "support/print_qstring.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// mkfifo fails if the path already exists, so each pipe needs a name of its own within the tree.
bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A listening socket's file; the descriptor is closed, the file stays.
bool makeSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path is a small fixed array. The >= keeps one byte for the closing zero, which is
    // already there because the address starts out zeroed. With a very long temporary path the
    // setup fails here instead of writing past the array.
    if (name.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The check of fd comes first, so bind is not called without a socket. It is bind that creates
    // the file.
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// There are three answers: match, no match, and empty for a pattern that a bare name cannot
// settle. A slash, a double star and an unclosed brace give the empty one, so a caller must not
// read it as "no match".
TEST(NamePattern, MatchesAsTheDaemonsFilterDoesOrSaysItCannotTell) {
    const struct {
        const char* name;
        QString file;
        QString pattern;
        std::optional<bool> expected;
    } cases[] = {
        {"star", "cola.sock", "*.sock", true},
        {"star does not match another ending", "cola.fifo", "*.sock", false},
        {"alternatives", "x.exe", "*.{iso,exe}", true},
        {"alternatives none of them", "x.txt", "*.{iso,exe}", false},
        {"question mark", "a1", "a?", true},
        {"bracket class", "b7", "b[0-9]", true},
        {"escaped star is a star", "a*", "a\\*", true},
        {"escaped star matches no other", "ab", "a\\*", false},
        {"regex characters are literal", "a+b(1).x", "a+b(1).x", true},
        {"a path is not a name pattern", "cola", "sub/cola", std::nullopt},
        {"double star spans folders", "cola", "**cola", std::nullopt},
        {"unclosed brace", "cola", "*.{a,b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameMatchesPattern(c.file, c.pattern), c.expected);
    }
}

class SpecialFilesWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp ends it at once and the test body is not run, so the tests can
        // rely on the whole tree being there.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(outside.isValid());
        root = dir.path();
        // This makes sub as well, which the pipe below needs. The empty folder inside it must not
        // be reported.
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub/vacía")));
        QFile file(root + QStringLiteral("/nota.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The colon, spaces and backslash have to come out of the walk unchanged, without any
        // escaping.
        ASSERT_TRUE(makeFifo(root + QStringLiteral("/sub/cola: de \\ espera")));
        ASSERT_TRUE(makeSocket(root + QStringLiteral("/s.sock")));
        // Links are copied as links: neither their target nor a folder behind one is walked.
        ASSERT_TRUE(makeFifo(outside.path() + QStringLiteral("/fuera")));
        ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/fuera"),
                                root + QStringLiteral("/enlace a tubería")));
        ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/carpeta enlazada")));
    }

    // Both folders are deleted with the fixture, which gtest creates anew for each test, so
    // nothing is left over between tests.
    QTemporaryDir dir;
    QTemporaryDir outside;
    QString root;
};

TEST_F(SpecialFilesWalk, NamesPipesAndSocketsButNoLinkAndNothingBehindOne) {
    SpecialFiles found = specialFilesIn(root, QString(), 10);
    // The order in which a folder lists its files is not fixed, so the result is sorted before it
    // is read by index. The limit of 10 lies above the two files expected, so none is cut.
    std::sort(found.named.begin(), found.named.end(),
              [](const SpecialFile& a, const SpecialFile& b) { return a.path < b.path; });
    ASSERT_EQ(found.total, 2);
    ASSERT_EQ(found.named.size(), 2u);
    EXPECT_EQ(found.named[0].path, QStringLiteral("s.sock"));
    EXPECT_EQ(found.named[0].kind, QStringLiteral("socket"));
    EXPECT_EQ(found.named[1].path, QStringLiteral("sub/cola: de \\ espera"));
    EXPECT_EQ(found.named[1].kind, QStringLiteral("tubería"));
    // The found path is relative to the walked folder, and the slash between the two comes from
    // the caller.
    EXPECT_EQ(notCopiedLine(root + u'/', found.named[1]),
              QStringLiteral("No copiado: %1/sub/cola: de \\ espera (tubería): solo se copian "
                             "archivos, carpetas y enlaces")
                  .arg(root));
}

TEST_F(SpecialFilesWalk, TheExclusionAndTheLimitApply) {
    // Of the two special files, the first pattern takes out s.sock and leaves the pipe, and the
    // second takes out the pipe in sub and leaves the socket.
    EXPECT_EQ(specialFilesIn(root, QStringLiteral("*.{sock,tmp}"), 10).total, 1)
        << "an excluded name is not the user's loss";
    EXPECT_EQ(specialFilesIn(root, QStringLiteral("sub/*"), 10).total, 1)
        << "a path pattern covers the paths it names";
    // The limit cuts only the names. Counting goes on to 2, so total minus named gives the 1 that
    // the "more" line reports.
    const SpecialFiles limited = specialFilesIn(root, QString(), 1);
    EXPECT_EQ(limited.total, 2);
    EXPECT_EQ(limited.named.size(), 1u);
    EXPECT_EQ(moreNotCopiedLine(1),
              QStringLiteral("No copiados: 1 más del mismo tipo en esa carpeta"));
    // A folder that does not exist counts as holding no special files.
    EXPECT_EQ(specialFilesIn(root + QStringLiteral("/no existe"), QString(), 10).total, 0);
}

} // namespace
