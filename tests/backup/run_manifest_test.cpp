// The record of what each folder held at a run: read back as written, damaged text refused,
// and a folder not copied well carrying its last good copy.
#include "backup/run_manifest.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace {

// The 250 milliseconds are there on purpose. The record must give them back exactly, while the
// name made from this time holds whole seconds only.
const QDateTime runStart(QDate(2026, 12, 15), QTime(21, 30, 0, 250));

// The entries hang on runStart and not on the copied time, so two records of the same folder
// differ only in when it was copied. The quotes in the first name have to be escaped in the JSON
// text and come back unchanged.
FolderRecord folder(const QString& name, const QDateTime& copied) {
    return {name,
            copied,
            {{"a \"b\".txt", ScannedEntry::Kind::File, 12, runStart.addDays(-3)},
             {"sub", ScannedEntry::Kind::Folder, 0, runStart.addDays(-4)},
             {"sub/enlace", ScannedEntry::Kind::Link, 5, runStart.addDays(-5)}}};
}

TEST(RunManifest, ReadsBackAsWrittenAndIsNamedByItsRun) {
    const RunManifest manifest{runStart, {folder("/home/ana/Docs", runStart)}};
    QString problem;
    const std::optional<RunManifest> read = parseManifest(manifestText(manifest), &problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->run, runStart);
    ASSERT_EQ(read->folders.size(), 1u);
    EXPECT_EQ(read->folders[0].folder, "/home/ana/Docs");
    EXPECT_EQ(read->folders[0].copied, runStart);
    EXPECT_TRUE(read->folders[0].entries == manifest.folders[0].entries);
    EXPECT_EQ(manifestName(runStart), "2026-12-15_213000.contenido.json");
    // 21:30:00.250 becomes 213000 in the name, so reading the name back gives 21:30:00.000, which
    // is not equal to runStart.
    EXPECT_EQ(manifestTime(manifestName(runStart)), QDateTime(QDate(2026, 12, 15), QTime(21, 30)));
    EXPECT_EQ(manifestTime("2026-12-15_213000"), std::nullopt) << "a version folder's name";
}

TEST(RunManifest, DamagedTextIsNoRecord) {
    // Each damaged case is a copy of this text with one piece replaced. The replacements depend on
    // the exact spelling manifestText writes, such as no space after a colon or comma. If that
    // spelling changes, a replacement finds nothing, the text stays good and the case fails.
    const QByteArray good = manifestText({runStart, {folder("/d", runStart)}});
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"cut short", good.left(good.size() / 2)},
        {"another format", QByteArray(good).replace("\"formato\":1", "\"formato\":2")},
        {"an entry of an unknown kind", QByteArray(good).replace("\"enlace\"", "\"tubo\"")},
        // The record comes from the account: a restore must not write outside its target.
        {"a path out of the folder", QByteArray(good).replace("\"sub/enlace\"", "\"../../x\"")},
        {"an absolute path", QByteArray(good).replace("\"sub/enlace\"", "\"/etc/x\"")},
        {"a size that is no size", QByteArray(good).replace(",12,", ",-1,")},
        {"a size out of range", QByteArray(good).replace(",12,", ",1e300,")},
        {"no JSON", "hola"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        EXPECT_EQ(parseManifest(c.text, &problem), std::nullopt);
        // A refusal has to give its reason as well as an empty result.
        EXPECT_FALSE(problem.isEmpty());
    }
}

TEST(RunManifest, AFolderNotCopiedWellKeepsItsLastGoodCopy) {
    const QDateTime before = runStart.addDays(-7);
    const RunManifest last{before, {folder("/a", before), folder("/b", before)}};
    // Only /a is handed over as copied in this run, so it gets the new time, and /b is taken over
    // from the last record with its time of seven days before.
    const RunManifest next = manifestAfterRun(last, runStart, {folder("/a", runStart)});
    ASSERT_EQ(next.folders.size(), 2u);
    EXPECT_EQ(next.folders[0].folder, "/a");
    EXPECT_EQ(next.folders[0].copied, runStart);
    EXPECT_EQ(next.folders[1].folder, "/b");
    EXPECT_EQ(next.folders[1].copied, before) << "its bytes are the older run's";
    // This compares addresses: the result points into the manifest it was asked about, so it must
    // not outlive that manifest. A folder without a record gives null, not an empty list.
    EXPECT_EQ(recordedEntries(next, "/b"), &next.folders[1].entries);
    EXPECT_EQ(recordedEntries(next, "/c"), nullptr);
}

} // namespace
