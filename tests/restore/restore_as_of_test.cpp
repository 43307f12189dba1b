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

} // namespace
