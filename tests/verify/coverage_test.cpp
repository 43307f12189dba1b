/*
 * Tests the record of how far a round of byte-by-byte comparison has gone: first its storage, then
 * the sentence that reports it. The fixture gives each storage test a path in a fresh temporary
 * folder, where a Coverage is written and read back or a damaged text is put in its place. The
 * sentence tests need no file and build the Coverage in memory.
 */
#include "verify/coverage.h"

#include "support/file_mode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixed local time that the expected sentences below spell out as 14/12/2026 09:30.
const QDateTime monday(QDate(2026, 12, 14), QTime(9, 30));

class CoverageFile : public ::testing::Test {
  protected:
    QString path() const { return dir.filePath(QStringLiteral("Quorvane.cobertura")); }
    // Opening with WriteOnly truncates, so a second call replaces the earlier text. The ASSERT
    // returns from this helper only; the calling test goes on, marked as failed.
    void writeText(const QByteArray& text) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
};

TEST_F(CoverageFile, KeepsWhereTheRoundGoesOnForTheOwnerOnly) {
    QString reason;
    const std::optional<Coverage> none = readCoverage(path(), &reason);
    ASSERT_TRUE(none) << "no file yet: a fresh round";
    EXPECT_TRUE(none->folder.isEmpty());
    EXPECT_FALSE(none->roundStarted.isValid());

    Coverage kept;
    kept.folder = QStringLiteral("/home/ana/Fotos");
    // The quotes and the line break have to be escaped in the file and restored on reading, or the
    // path would not compare equal.
    kept.path = QStringLiteral("2024/playa \"1\"\nbis.jpg");
    // Above 4,294,967,295, so an offset or byte count cut to 32 bits anywhere on the way would not
    // read back.
    kept.offset = 5'000'000'000;
    kept.roundStarted = monday;
    kept.roundBytes = 7'000'000'000;
    kept.lastRoundCompleted = monday.addDays(-20);
    ASSERT_TRUE(writeCoverage(path(), kept, &reason)) << reason.toStdString();
    EXPECT_EQ(fileMode(path()), 0600);
    const std::optional<Coverage> read = readCoverage(path(), &reason);
    ASSERT_TRUE(read) << reason.toStdString();
    EXPECT_EQ(read->folder, kept.folder);
    EXPECT_EQ(read->path, kept.path);
    EXPECT_EQ(read->offset, kept.offset);
    EXPECT_EQ(read->roundStarted, kept.roundStarted);
    EXPECT_EQ(read->roundBytes, kept.roundBytes);
    EXPECT_EQ(read->lastRoundCompleted, kept.lastRoundCompleted);
}

TEST_F(CoverageFile, ADamagedFileIsToldAndNotTrusted) {
    // In order: the closing brace missing, an array instead of an object, a negative offset, a
    // start that is no date, and a last completed round that is no date. The last one shows that a
    // bad "ultimavuelta" spoils the whole record, although the other fields are good.
    const char* damaged[] = {
        "{\"carpeta\":\"/a\",\"ruta\":\"b\",\"desde\":0,\"vuelta\":\"2026-12-14T09:30:00.000\"",
        "[1,2]",
        "{\"carpeta\":\"/a\",\"ruta\":\"b\",\"desde\":-4,\"vuelta\":\"2026-12-14T09:30:00.000\","
        "\"comparados\":0}",
        "{\"carpeta\":\"/a\",\"ruta\":\"b\",\"desde\":0,\"vuelta\":\"ayer\",\"comparados\":0}",
        "{\"carpeta\":\"/a\",\"ruta\":\"b\",\"desde\":0,\"vuelta\":\"2026-12-14T09:30:00.000\","
        "\"comparados\":0,\"ultimavuelta\":\"nunca\"}",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        writeText(text);
        QString reason;
        EXPECT_FALSE(readCoverage(path(), &reason));
        EXPECT_EQ(reason, QStringLiteral("no es un registro de cobertura"));
    }
}

TEST(CoverageLine, SaysHowFarTheRoundHasGone) {
    Coverage going;
    going.roundStarted = monday;
    going.roundBytes = 1'500'000;
    // 1,500,000 of 6,000,000 bytes is 25 %, and the megabytes are decimal: 1.50 and 6.00.
    EXPECT_EQ(coverageLine(going, 6'000'000),
              QStringLiteral("Cobertura: 1.50 MB de 6.00 MB (25 %) comparados byte a byte en la "
                             "vuelta empezada el 14/12/2026 09:30."));
    going.lastRoundCompleted = monday.addDays(-1);
    EXPECT_TRUE(coverageLine(going, 6'000'000)
                    .endsWith(QStringLiteral(" La vuelta anterior terminó el 13/12/2026 09:30.")));

    // A round just finished: start and completion are the same moment and no bytes are counted yet
    // for the next one. The sentence then speaks of the whole backup and leaves out the total
    // passed in.
    Coverage complete;
    complete.roundStarted = complete.lastRoundCompleted = monday;
    EXPECT_EQ(coverageLine(complete, 4 * 1024 * 1024),
              QStringLiteral("Cobertura: toda la copia comparada byte a byte en la vuelta "
                             "terminada el 14/12/2026 09:30."));
}

} // namespace
