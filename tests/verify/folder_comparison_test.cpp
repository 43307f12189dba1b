/*
 * Tests how compareFolder sorts local files against the account's listing, by path, size and time
 * of change. Files missing or of another size become differences, files changed since the last
 * good run are pending, and equal sizes are kept apart in sameSize. Times are given in minutes
 * relative to that run, so each case shows which side of it a file lies on.
 */
#include "verify/folder_comparison.h"

#include <gtest/gtest.h>

namespace {

const QDateTime lastGoodRun(QDate(2026, 12, 14), QTime(9, 0));

// By default a file was changed an hour before the run, so the run should have copied it.
ListedFile listed(const char* path, std::int64_t size, int minutesFromRun = -60) {
    return {QString::fromUtf8(path), size, lastGoodRun.addSecs(minutesFromRun * 60)};
}

QStringList pathsOf(const std::vector<ListedFile>& files) {
    QStringList paths;
    for (const ListedFile& file : files)
        paths << file.path;
    return paths;
}

TEST(FolderComparison, SortsEveryLocalFileIntoOneOutcome) {
    // "cambiado.txt" differs in size and "justo.txt" is missing from the account, yet both end up
    // pending: their time of change, 5 and 0 minutes after the run began, goes first.
    const std::vector<ListedFile> local{
        listed("igual.txt", 10),       listed("sub/falta.bin", 20), listed("corto.txt", 30),
        listed("cambiado.txt", 40, 5), listed("justo.txt", 50, 0),  listed("Mayúsculas.TXT", 7),
    };
    const std::vector<ListedFile> account{
        listed("igual.txt", 10),      listed("corto.txt", 12),     listed("cambiado.txt", 4),
        listed("solo-cuenta.txt", 1), listed("mayúsculas.txt", 7),
    };
    // "Mayúsculas.TXT" has the same size in both listings and is still missing, since only the
    // case of its name differs. It comes before "corto.txt" because 'M' sorts before 'c'.
    // "solo-cuenta.txt", present only in the account, appears in no result.
    const FolderComparison comparison = compareFolder("/home/ana", local, account, lastGoodRun);
    const std::vector<FileDifference> expected{
        {"/home/ana", "Mayúsculas.TXT", DifferenceKind::Missing},
        {"/home/ana", "corto.txt", DifferenceKind::Size},
        {"/home/ana", "sub/falta.bin", DifferenceKind::Missing},
    };
    EXPECT_EQ(comparison.differences, expected);
    // Changed at or after the last good run began: that run may not have seen it.
    EXPECT_EQ(comparison.pending, (std::vector<QString>{"cambiado.txt", "justo.txt"}));
    EXPECT_EQ(pathsOf(comparison.sameSize), QStringList{"igual.txt"});
}

TEST(FolderComparison, WithoutAGoodRunNothingIsPending) {
    const FolderComparison comparison =
        compareFolder("/d", {listed("nuevo.txt", 3, 600)}, {}, std::nullopt);
    EXPECT_TRUE(comparison.pending.empty());
    ASSERT_EQ(comparison.differences.size(), 1u);
    EXPECT_EQ(comparison.differences[0].kind, DifferenceKind::Missing);
}

} // namespace
