/*
 * Pins down how something already on disk is judged against the account's copy, and what the user
 * is told about files left alone. compareWithAccount sees only sizes, times, link flags and
 * whether the place is the backed-up folder, so its table shows when those settle the matter and
 * when the bytes must be compared. isBackedUpPlace is tested on the question that last flag asks,
 * and keptFilesText turns the tallies in a KeptFiles into one sentence.
 */
#include "restore/kept_files.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace {

TEST(KeptFileComparison, SizesAndTimesDecideWhenTheyCan) {
    const QDateTime copied(QDate(2026, 3, 8), QTime(10, 0)); // when the account's copy was written
    const auto file = [](std::int64_t size, const QDateTime& modified) {
        return LocalFile{true, false, size, modified};
    };
    // Exists, is no link and has size 0, so beside an empty account file the sizes agree; the text
    // in the last field is what sets it apart from a regular file.
    const LocalFile pipe{true, false, 0, {}, "no es un archivo normal: tubería"};
    const struct {
        const char* name;
        std::int64_t accountSize;
        bool accountIsLink;
        LocalFile local;
        Comparison expected;
        // Rows that omit this are about the backed-up folder. The "elsewhere" row has the size and
        // time of the Same row before it, so the place alone turns Same into CompareBytes.
        bool backedUpFolder = true;
    } cases[] = {
        {"nothing there", 5, false, LocalFile{}, Comparison::NotThere},
        {"a link where a file was", 5, false, LocalFile{true, true, 5, {}}, Comparison::NotThere},
        {"a file where a link was", 5, true, file(5, copied.addDays(-9)), Comparison::NotThere},
        {"other size", 5, false, file(6, copied.addDays(-9)), Comparison::Differs},
        {"same size, changed long before the copy", 5, false, file(5, copied.addDays(-9)),
         Comparison::Same},
        // Another place may hold another file of that size with an older time.
        {"same size, older, elsewhere", 5, false, file(5, copied.addDays(-9)),
         Comparison::CompareBytes, false},
        // Two machines' clocks: within a minute the times cannot tell.
        {"same size, changed just before the copy", 5, false, file(5, copied.addSecs(-30)),
         Comparison::CompareBytes},
        {"same size, changed after the copy", 1, false, file(1, copied.addDays(1)),
         Comparison::CompareBytes},
        {"same size, no time", 5, false, file(5, QDateTime()), Comparison::CompareBytes},
        {"link of another target length", 5, true, LocalFile{true, true, 7, {}},
         Comparison::Differs},
        {"link of the same length", 5, true, LocalFile{true, true, 5, {}},
         Comparison::CompareBytes},
        // The restore leaves a pipe where a file was; a link takes its place.
        {"a pipe where an empty file was", 0, false, pipe, Comparison::Differs},
        {"a pipe where a file was", 5, false, pipe, Comparison::Differs},
        {"a pipe where a link was", 5, true, pipe, Comparison::NotThere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Same is expected in one row only: equal size, a time well before the copy, and the
        // backed-up folder. Lacking a usable time, equal sizes lead to CompareBytes.
        EXPECT_EQ(
            compareWithAccount(c.accountSize, copied, c.accountIsLink, c.local, c.backedUpFolder),
            c.expected);
    }
}

TEST(KeptFileComparison, OnlyTheFolderTheBackupCameFromCountsAsItsSource) {
    const RestoreItem folder{QStringLiteral("PC01/home/ana/Docs"), true};
    EXPECT_TRUE(isBackedUpPlace(folder, QStringLiteral("/home/ana/Docs/"), QStringLiteral("PC01")));
    EXPECT_FALSE(isBackedUpPlace(folder, QStringLiteral("/tmp/Docs"), QStringLiteral("PC01")));
    // The computer's name is part of the account path, so an identical local path on another
    // computer is not the source.
    EXPECT_FALSE(
        isBackedUpPlace(folder, QStringLiteral("/home/ana/Docs"), QStringLiteral("OTRO-PC")));
}

TEST(KeptFilesText, CountAndFirstNamesOrNothing) {
    // KeptFiles is filled in this order: first names, count of kept files, count not compared,
    // listing error. The count is separate from the names: 7 kept with five named gives "y 2 más".
    const struct {
        const char* name;
        KeptFiles kept;
        QString expected;
    } cases[] = {
        {"nothing left alone", {}, QString()},
        {"one",
         {{"it's.txt"}, 1, 0, {}},
         "Quedó sin restaurar 1 archivo que ya existía y es distinto de la copia: it's.txt."},
        {"more than named",
         {{"a", "b", "c", "d", "e"}, 7, 0, {}},
         "Quedaron sin restaurar 7 archivos que ya existían y son distintos de la copia: a, b, "
         "c, d, e y 2 más."},
        {"some not compared",
         {{}, 0, 3, {}},
         "3 archivos existentes del mismo tamaño que la copia no se pudieron comparar (se "
         "comparan a lo sumo 50, 64 MB)."},
        {"listing failed",
         {{}, 0, 0, "directory not found"},
         "No se pudo comparar lo que ya existía con la copia: directory not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptFilesText(c.kept), c.expected);
    }
}

} // namespace
