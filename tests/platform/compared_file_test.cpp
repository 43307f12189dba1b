/*
 * Checks that a ComparedFile reads regular files only, stays bound to what it opened, and that
 * sameBytes compares two of them against an expected size. The fixture gives each test its own
 * temporary folder, where files, pipes and links are made by name. The kind is settled when the
 * object is built, and later reads either give bytes or repeat the problem found then. Reads move
 * forward through the open file, so what a comparison has consumed is missing from the next read.
 */
#include "platform/compared_file.h"

#include "support/bounded_call.h"
#include "support/swapped_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Far beyond what an open takes; only an open that waits for a pipe's writer reaches it.
constexpr auto hangLimit = 60s;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The term i * 7 alone repeats every 256 bytes, which would make all 1 MiB chunks identical
    // and hide a chunk compared with the wrong one. Adding i / 251 shifts the sequence: byte 0 is
    // 0, but byte 256 is 1792 + 1, which is 1 in its low eight bits.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

class ComparedFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ComparedFileTest, OnlyARegularFileIsReadAndAnythingElseSaysWhatItIs) {
    ASSERT_TRUE(writeFile(at("archivo"), "cinco"));
    ASSERT_TRUE(makePipe(at("tubería")));
    ASSERT_TRUE(makeLink("/dev/zero", at("a cero")));
    ASSERT_TRUE(makeLink(at("archivo"), at("a archivo")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("carpeta"));
    const struct {
        const char* name;
        QString path;
        ComparedFile::Kind kind;
        QString problem; // null: any non-empty reason
    } cases[] = {
        {"a regular file", at("archivo"), ComparedFile::Kind::Regular, ""},
        {"a named pipe with no writer", at("tubería"), ComparedFile::Kind::Special,
         "no es un archivo normal: tubería"},
        {"a link to /dev/zero", at("a cero"), ComparedFile::Kind::Link, "es un enlace"},
        {"a link to a regular file", at("a archivo"), ComparedFile::Kind::Link, "es un enlace"},
        {"a device", "/dev/zero", ComparedFile::Kind::Special,
         "no es un archivo normal: dispositivo"},
        {"a folder", at("carpeta"), ComparedFile::Kind::Special,
         "no es un archivo normal: carpeta"},
        {"nothing", at("nada"), ComparedFile::Kind::Unreadable, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ComparedFile> opened;
        // A plain blocking open of a pipe for reading waits until a writer comes, and this pipe
        // has none. The limit turns such a hang into a failed case. The object is built inside the
        // call, hence the optional outside it.
        ASSERT_TRUE(endsWithin(
            hangLimit, [&] { opened.emplace(c.path); }, [&] { releasePipe(c.path); }));
        EXPECT_EQ(opened->kind(), c.kind);
        // An empty literal makes a QString that is empty but not null, so the regular file's "" is
        // compared exactly. Just the missing file, with QString(), takes the loose check.
        if (c.problem.isNull())
            EXPECT_FALSE(opened->problem().isEmpty());
        else
            EXPECT_EQ(opened->problem(), c.problem);
        QString error;
        const std::optional<QByteArray> bytes = opened->read(100, &error);
        if (c.kind == ComparedFile::Kind::Regular) {
            EXPECT_EQ(bytes, QByteArray("cinco"));
            EXPECT_EQ(opened->size(), 5);
            EXPECT_TRUE(opened->modified().isValid());
        } else {
            EXPECT_FALSE(bytes) << "nothing but a regular file is read";
            EXPECT_EQ(error, opened->problem());
        }
    }
}

// What is opened stays what is read, whatever takes its name afterwards.
TEST_F(ComparedFileTest, ReadsTheFileItOpenedAfterAPipeTakesItsName) {
    ASSERT_TRUE(writeFile(at("archivo"), "original"));
    ComparedFile opened(at("archivo"));
    // Removing the name does not end the file while it is open. The pipe then takes the free name,
    // so reopening by path would meet the pipe instead of these eight bytes.
    ASSERT_TRUE(QFile::remove(at("archivo")));
    ASSERT_TRUE(makePipe(at("archivo")));
    EXPECT_EQ(opened.read(100), QByteArray("original"));
    EXPECT_EQ(opened.size(), 8);
}

TEST_F(ComparedFileTest, SameBytesOnlyForTheSameBytesOfTheExpectedSize) {
    const qsizetype chunk = 1 << 20;
    const QByteArray large = pattern(2 * chunk + 321); // three chunks
    QByteArray lastByteOff = large;
    // Flipping all the bits gives a different byte whatever the pattern put there. It lies in the
    // third chunk, after two equal ones, so a comparison that stops early misses it.
    lastByteOff[lastByteOff.size() - 1] = static_cast<char>(~lastByteOff.back());
    const struct {
        const char* name;
        QByteArray first;
        QByteArray second;
        std::int64_t size;
        bool same;
    } cases[] = {
        {"the same small file", "hola", "hola", 4, true},
        {"two empty files", "", "", 0, true},
        {"the same in three chunks", large, large, large.size(), true},
        {"one byte off in the last chunk", large, lastByteOff, large.size(), false},
        {"one byte off in the first", "hola", "hole", 4, false},
        {"one grew past the size", "hola!", "hola", 4, false},
        {"one shrank below the size", "hol", "hola", 4, false},
        {"both grew the same way", "hola!", "hola!", 4, false},
        {"both shrank the same way", "ho", "ho", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(at("uno"), c.first));
        ASSERT_TRUE(writeFile(at("otro"), c.second));
        ComparedFile first(at("uno")), second(at("otro"));
        QString error;
        // Equal content is not enough: "hola!" twice against size 4 is false, because both files
        // no longer have the expected size. The optional also separates a real false from a
        // comparison that could not be made.
        EXPECT_EQ(sameBytes(first, second, c.size, &error), std::optional(c.same));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

// A file far larger than expected is read no further than one byte past the expected size.
TEST_F(ComparedFileTest, AComparisonReadsAtMostOneBytePastTheExpectedSize) {
    const QByteArray bytes = pattern(5 << 20);
    ASSERT_TRUE(writeFile(at("uno"), bytes));
    ASSERT_TRUE(writeFile(at("otro"), bytes));
    ComparedFile first(at("uno")), second(at("otro"));
    const std::int64_t expected = (1 << 20) + 10;
    EXPECT_EQ(sameBytes(first, second, expected), std::optional(false));
    // This read goes on where the comparison stopped, so the bytes missing from it are the ones
    // consumed. The limit is 1048586 + 1 bytes, so at least 4194293 of the 5242880 must still be
    // left.
    const std::optional<QByteArray> rest = first.read(bytes.size());
    ASSERT_TRUE(rest);
    EXPECT_LE(bytes.size() - rest->size(), expected + 1);
}

TEST_F(ComparedFileTest, AComparisonWithSomethingThatIsNoFileReadsNothing) {
    ASSERT_TRUE(writeFile(at("archivo"), "hola"));
    ASSERT_TRUE(makePipe(at("tubería")));
    ComparedFile file(at("archivo")), pipe(at("tubería"));
    QString error;
    // The result is nothing rather than false, because no bytes were compared; the error is the
    // pipe's own problem.
    EXPECT_EQ(sameBytes(file, pipe, 4, &error), std::nullopt);
    EXPECT_EQ(error, "no es un archivo normal: tubería");
}

} // namespace
