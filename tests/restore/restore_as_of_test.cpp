// The plan of a restore as of a moment: each file from the copy it had then, grouped by the
// account folder it comes from, paths kept below the restored folder, existing files left alone.
#include "restore/restore_as_of.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int day, int hour) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0));
}

AccountEntry file(const QString& path, const QDateTime& modified = {}) {
    AccountEntry entry;
    entry.path = path;
    entry.name = path.section(u'/', -1);
    entry.size = 1;
    entry.modified = modified;
    return entry;
}

const QString here = QStringLiteral("PC01/home/ana/Docs");
const QString day5 = QStringLiteral("PC01/.versiones/2026-12-05_090000/home/ana/Docs");
const QString day8 = QStringLiteral("PC01/.versiones/2026-12-08_090000/home/ana/Docs");

const PlaceListing current{
    here,
    {},
    {file(here + "/viejo.txt", at(1, 9)), file(here + "/sub/cambia.txt", at(8, 9)),
     file(here + "/nuevo.txt", at(8, 9)), file(here + "/siempre.txt", at(1, 9))}};
const std::vector<PlaceListing> versions{
    {day8, at(8, 9), {file(day8 + "/sub/cambia.txt")}},
    {day5, at(5, 9), {file(day5 + "/sub/cambia.txt"), file(day5 + "/viejo.txt")}},
};

std::map<QString, QStringList> bySource(const DatedRestorePlan& plan) {
    std::map<QString, QStringList> sources;
    for (const DatedSource& source : plan.sources)
        sources[source.accountFolder] = source.files;
    return sources;
}

TEST(DatedRestorePlan, TakesEachFileFromTheCopyItHadThen) {
    const auto nothingThere = [](const QString&) { return false; };
    const struct {
        const char* name;
        QDateTime moment;
        std::map<QString, QStringList> sources;
    } cases[] = {
        {"before both runs",
         at(3, 0),
         {{day5, {"sub/cambia.txt", "viejo.txt"}}, {here, {"siempre.txt"}}}},
        {"between the runs",
         at(6, 0),
         {{day8, {"sub/cambia.txt"}}, {here, {"siempre.txt", "viejo.txt"}}}},
        {"after the last run",
         at(9, 0),
         {{here, {"nuevo.txt", "siempre.txt", "sub/cambia.txt", "viejo.txt"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DatedRestorePlan plan = planRestoreAsOf(current, versions, c.moment, nothingThere);
        EXPECT_EQ(bySource(plan), c.sources);
        int files = 0;
        for (const auto& [folder, paths] : c.sources)
            files += static_cast<int>(paths.size());
        EXPECT_EQ(plan.files, files);
        EXPECT_TRUE(plan.kept.isEmpty());
    }
}

TEST(DatedRestorePlan, AFileTheDestinationHoldsIsLeftAloneAndNamed) {
    QStringList asked;
    const DatedRestorePlan plan =
        planRestoreAsOf(current, versions, at(6, 0), [&](const QString& path) {
            asked << path;
            return path == "sub/cambia.txt";
        });
    EXPECT_EQ(plan.kept, QStringList{"sub/cambia.txt"});
    EXPECT_EQ(bySource(plan),
              (std::map<QString, QStringList>{{here, {"siempre.txt", "viejo.txt"}}}));
    EXPECT_EQ(plan.files, 2);
    EXPECT_FALSE(asked.contains("nuevo.txt")) << "a file left out is not looked for";
}

// From a run's record: exactly the files it names, each from the copy moved aside by the earliest
// later run (in whatever order the version folders were listed), else the current one; a name
// whose copy of that size is nowhere is missing, never another moment's bytes.
TEST(PlanRecordedRestore, TakesExactlyTheRecordedFilesFromTheirCopyOfThatRun) {
    using K = ScannedEntry::Kind;
    const std::vector<ScannedEntry> recorded{
        {"sub", K::Folder, 0, {}},          {"vacía", K::Folder, 0, {}},
        {"sub/cambia.txt", K::File, 1, {}}, {"viejo.txt", K::File, 1, {}},
        {"siempre.txt", K::File, 1, {}},    {"borrado después.txt", K::File, 1, {}},
        {"otro tamaño.txt", K::File, 7, {}}};
    PlaceListing withOtherSize = current;
    withOtherSize.files.push_back(file(here + "/otro tamaño.txt"));
    std::vector<PlaceListing> newestLast{versions[1], versions[0]};
    const DatedRestorePlan plan =
        planRecordedRestore(recorded, withOtherSize, newestLast,
                            [](const QString& path) { return path == "siempre.txt"; });
    EXPECT_EQ(bySource(plan), (std::map<QString, QStringList>{
                                  {day5, {"sub/cambia.txt", "viejo.txt"}},
                              }))
        << "nuevo.txt, written after that run, is not among them";
    EXPECT_EQ(plan.files, 2);
    EXPECT_EQ(plan.kept, QStringList{"siempre.txt"});
    EXPECT_EQ(plan.folders, (QStringList{"sub", "vacía"}));
    EXPECT_EQ(plan.missing, (QStringList{"borrado después.txt", "otro tamaño.txt"}));
}

// The tree as of a moment: a computer's folder shows the way to each backed-up folder, and a
// backed-up folder what the record holds at that level, links by their own name.
TEST(RecordedListing, ShowsWhatTheRecordHoldsAtEachLevel) {
    using K = ScannedEntry::Kind;
    const RunManifest record{at(9, 9),
                             {{"/home/ana/Docs",
                               at(9, 9),
                               {{"a.txt", K::File, 3, at(1, 9)},
                                {"sub", K::Folder, 0, at(1, 9)},
                                {"sub/b.txt", K::File, 4, at(1, 9)},
                                {"enlace", K::Link, 5, at(1, 9)}}},
                              {"/srv/datos", at(9, 9), {}}}};
    const auto names = [](const std::optional<std::vector<AccountEntry>>& listing) {
        QStringList all;
        for (const AccountEntry& entry : listing.value_or(std::vector<AccountEntry>{}))
            all << entry.path + (entry.isFolder ? "/" : "");
        return all;
    };
    EXPECT_EQ(names(recordedListing(record, "PC01")), (QStringList{"PC01/home/", "PC01/srv/"}));
    EXPECT_EQ(names(recordedListing(record, "PC01/home/ana")), QStringList{"PC01/home/ana/Docs/"});
    EXPECT_EQ(names(recordedListing(record, "PC01/home/ana/Docs")),
              (QStringList{"PC01/home/ana/Docs/a.txt", "PC01/home/ana/Docs/enlace",
                           "PC01/home/ana/Docs/sub/"}));
    EXPECT_EQ(names(recordedListing(record, "PC01/home/ana/Docs/sub")),
              QStringList{"PC01/home/ana/Docs/sub/b.txt"});
    EXPECT_EQ(recordedListing(record, "PC01/opt"), std::nullopt) << "not recorded: the account";
}

} // namespace
