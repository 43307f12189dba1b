// The version area's names and ages: the run's folder comes from its start, a copy's BackupDir
// mirrors the folder's place below the computer, and only dated folders grow old.
#include "backup/version_area.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionFolder, IsNamedByTheRunStartAndReadsBackAsThatTime) {
    const QDateTime start(QDate(2026, 12, 15), QTime(21, 30, 0, 750));
    EXPECT_EQ(versionFolderName(start), "2026-12-15_213000");
    EXPECT_EQ(versionFolderTime(versionFolderName(start)),
              QDateTime(QDate(2026, 12, 15), QTime(21, 30)));
}

TEST(VersionFolder, ANameThatIsNoDateOfOursIsNoTime) {
    for (const char* name : {"fotos", "2026-12-15", "2026-12-15_213000 copia", "2026-13-15_213000",
                             "2026-02-30_101010", "2026-12-15_256000", "", "2026-1-5_9"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(versionFolderTime(QString::fromUtf8(name)));
    }
}

TEST(VersionBackupDir, KeepsTheFolderPathBelowTheRunFolder) {
    EXPECT_EQ(versionBackupDir(QStringLiteral("Quorvane:PC01/"),
                               QStringLiteral("2026-12-15_213000"),
                               QStringLiteral("/home/ana/Proyecto:beta")),
              "Quorvane:PC01/.versiones/2026-12-15_213000//home/ana/Proyecto:beta");
    EXPECT_EQ(versionAreaPath(QStringLiteral("PC01")), "PC01/.versiones");
}

TEST(VersionArea, OnlyTheSecondPartOfAPathMarksIt) {
    const struct {
        const char* path;
        bool inArea;
    } cases[] = {
        {"PC01/.versiones", true},         {"PC01/.versiones/2026-12-15_213000/home/a.txt", true},
        {"PC01/home/.versiones", false},   {".versiones", false},
        {"PC01/.versiones-viejas", false}, {"PC01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isInVersionArea(QString::fromUtf8(c.path)), c.inArea);
    }
}

TEST(ExpiredInArea, AreTheDatedOnesOlderThanTheDaysKept) {
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    const QStringList names{
        "2026-12-01_120000", "2026-12-01_120001", "2026-11-02_080000", "2026-12-30_235959", "notas",
        "2025-01-01_000000x"};
    const struct {
        const char* name;
        int days;
        QStringList expired;
    } cases[] = {
        // Exactly 30 days old is not more than 30.
        {"thirty days", 30, {"2026-11-02_080000"}},
        {"one day", 1, {"2026-12-01_120000", "2026-12-01_120001", "2026-11-02_080000"}},
        {"none kept",
         0,
         {"2026-12-01_120000", "2026-12-01_120001", "2026-11-02_080000", "2026-12-30_235959"}},
        {"a year", 365, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expiredInArea(names, {}, now, c.days, std::nullopt).folders, c.expired);
    }
}

// A moment within the days kept is restored from the newest record at or before the limit and
// the version folders after the copy it describes: the purge leaves exactly those.
TEST(ExpiredInArea, KeepsWhatEveryMomentWithinTheDaysNeeds) {
    const QDateTime now(QDate(2026, 12, 31), QTime(12, 0));
    const QStringList folders{"2026-10-01_100000", "2026-10-20_100000", "2026-11-10_100000",
                              "2026-12-20_100000"};
    const QStringList records{
        "2026-10-01_100000.contenido.json", "2026-10-20_100000.contenido.json",
        "2026-11-10_100000.contenido.json", "2026-12-20_100000.contenido.json", "otra.json"};
    const struct {
        const char* name;
        std::optional<QDateTime> baseOldestCopy;
        QStringList folders;
    } cases[] = {
        {"the base describes its own run",
         QDateTime(QDate(2026, 11, 10), QTime(10, 0)),
         {"2026-10-01_100000", "2026-10-20_100000"}},
        // A folder whose copies failed since 1 October: the base carries that copy, whose
        // files later runs may have moved into their version folders.
        {"the base carries an older copy", QDateTime(QDate(2026, 10, 1), QTime(10, 0)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AreaPurge purge = expiredInArea(folders, records, now, 30, c.baseOldestCopy);
        EXPECT_EQ(purge.folders, c.folders);
        EXPECT_EQ(purge.records, (QStringList{"2026-10-01_100000.contenido.json",
                                              "2026-10-20_100000.contenido.json"}))
            << "the base, 10 November, stays";
    }
    EXPECT_EQ(baseRecord(records, now, 30), QStringLiteral("2026-11-10_100000.contenido.json"));
    EXPECT_EQ(baseRecord(records, now, 365), std::nullopt);
}

} // namespace
