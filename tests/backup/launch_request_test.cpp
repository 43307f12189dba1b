/*
 * Pins down the texts that start a copy: the destination path, the JSON body of the request, the
 * filter rule for a single file and the Spanish report lines. Whole strings are compared almost
 * throughout, so key order, escaping and spacing are part of what is held. The first body test
 * fixes the default request, and the second fixes how the three kinds of CopyPass change its
 * filter and config. No daemon is contacted, as the functions under test just build text.
 */
#include "backup/launch_request.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteDestination, IsTheComputersFolderThenTheFolderAsItIs) {
    // The folder is appended unchanged, so its leading slash after the one that ends "PC01/" gives
    // a double slash, which stays. Colons and backslashes are ordinary characters in a Linux name
    // and are not rewritten.
    const struct {
        const char* name;
        QString folder;
        QString expected;
    } cases[] = {
        {"linux path", QStringLiteral("/home/ana/Año 2020"),
         QStringLiteral("Quorvane:PC01//home/ana/Año 2020")},
        {"colon inside a name", QStringLiteral("/home/ana/Proyecto:beta"),
         QStringLiteral("Quorvane:PC01//home/ana/Proyecto:beta")},
        {"backslash inside a name", QStringLiteral("/home/ana/dir con \\ barra"),
         QStringLiteral("Quorvane:PC01//home/ana/dir con \\ barra")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remoteDestination(QStringLiteral("Quorvane:PC01/"), c.folder), c.expected);
    }
}

TEST(CopyRequestBody, EveryValueIsAJsonStringAndThePatternAlsoGoesAsAFilter) {
    const QString dst = QStringLiteral("Quorvane:PC01//d");
    // `head` leaves the srcFs string open and each case adds the folder and the closing quote.
    // ":local,links:" is rclone's way to name the local backend with its links option on, without
    // a configured remote.
    const QString head = QStringLiteral("{\"srcFs\":\":local,links:");
    const QString tail = QStringLiteral(",\"_async\":true,\"createEmptySrcDirs\":true,");
    // IgnoreTimes makes rclone send files even when size and time match. The brace that ends the
    // whole body is here too, so this piece has to come last.
    const QString sendAll = QStringLiteral(",\"_config\":{\"IgnoreTimes\":true}}");
    const struct {
        const char* name;
        QString folder;
        QString exclude;
        QString expected;
    } cases[] = {
        {"plain folder and pattern", QStringLiteral("/d"), QStringLiteral("*.{iso,exe}"),
         head + "/d\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.{iso,exe}\",\"_filter\":{\"ExcludeRule\":[\"*.{iso,exe}\"]}" +
             sendAll},
        {"double quote in the folder", QStringLiteral("/el \"bueno\""), QStringLiteral("*.tmp"),
         head + "/el \\\"bueno\\\"\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.tmp\",\"_filter\":{\"ExcludeRule\":[\"*.tmp\"]}" + sendAll},
        {"control characters escaped", QStringLiteral("/a\tb\x01"), QStringLiteral("x\ny"),
         head + "/a\\tb\\u0001\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"x\\ny\",\"_filter\":{\"ExcludeRule\":[\"x\\ny\"]}" + sendAll},
        // A Linux name keeps its backslash and colon; the pattern keeps its old "/" rule.
        {"backslash and colon in the folder", QStringLiteral("/d:a\\b"), QStringLiteral("a\\*.tmp"),
         head + "/d:a\\\\b\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"a/*.tmp\",\"_filter\":{\"ExcludeRule\":[\"a/*.tmp\"]}" + sendAll},
        {"empty pattern excludes nothing", QStringLiteral("/d"), QString(),
         head + "/d\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"\",\"_filter\":{\"ExcludeRule\":[]}" + sendAll},
        {"accents kept as they are", QStringLiteral("/Año"), QStringLiteral("*.ñ"),
         head + "/Año\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.ñ\",\"_filter\":{\"ExcludeRule\":[\"*.ñ\"]}" + sendAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a pass or a backup folder, so this is the default form: everything is
        // sent and there is no BackupDir key.
        EXPECT_EQ(copyRequestBody(c.folder, dst, c.exclude), c.expected);
    }
}

TEST(ExactFileRule, MatchesOneFileFromTheFolderTop) {
    // The leading slash ties the rule to the top, so "a.txt" does not also match "sub/a.txt".
    // Brackets, braces, the star and the question mark are escaped to stand for themselves; a
    // comma has a meaning just inside braces in rclone's patterns, so it stays bare.
    const struct {
        QString path;
        QString rule;
    } cases[] = {
        {"a.txt", "/a.txt"},
        {"sub/b [1] {x}*.txt", "/sub/b \\[1\\] \\{x\\}\\*.txt"},
        {"d?.txt", "/d\\?.txt"},
        {"año/ñ,coma.txt", "/año/ñ,coma.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(exactFileRule(c.path), c.rule);
    }
}

// The changed files go by name, never by age: an age filter hides the account's older copy
// too, which is then written over in place instead of kept. What a call must leave out goes
// into every pass but the named one, whose list already says exactly what it takes.
TEST(CopyRequestBody, EachPassTakesItsFilesAndEveryPassKeepsWhatItReplaces) {
    // The quotes in the name check that the backup folder is escaped for JSON like the other
    // values.
    const QString dir = QStringLiteral("Quorvane:PC01/.versiones/2026-12-15_213000//d \"x\"");
    const QString backupDir =
        QStringLiteral("\"BackupDir\":\"Quorvane:PC01/.versiones/2026-12-15_213000//d \\\"x\\\"\"");
    // Already a rule in the form exactFileRule gives, with its leading slash, so it goes into the
    // filter as it stands.
    const QStringList leftOut{QStringLiteral("/no se lee.txt")};
    // The pattern "*.tmp" is given in all three cases. The whole-folder and by-size passes list it
    // first and the left-out file after it, while the named pass has an empty ExcludeRule and
    // points FilesFromRaw at its list file. The by-size pass has no IgnoreTimes, so rclone can
    // skip files that already match, and BackupDir is present in each.
    const struct {
        const char* name;
        CopyPass pass;
        // The end of the body: the two closing braces are those of _config and of the body itself.
        QString filterAndConfig;
    } cases[] = {
        {"whole folder",
         {CopyPass::Files::All, {}, leftOut},
         "\"_filter\":{\"ExcludeRule\":[\"*.tmp\",\"/no se lee.txt\"]},\"_config\":{"
         "\"IgnoreTimes\":true," +
             backupDir + "}}"},
        {"named files, always sent",
         {CopyPass::Files::Named, "/tmp/l \"1\".txt", {}},
         "\"_filter\":{\"ExcludeRule\":[],\"FilesFromRaw\":[\"/tmp/l \\\"1\\\".txt\"]},"
         "\"_config\":{\"IgnoreTimes\":true," +
             backupDir + "}}"},
        {"the rest by size",
         {CopyPass::Files::BySize, {}, leftOut},
         "\"_filter\":{\"ExcludeRule\":[\"*.tmp\",\"/no se lee.txt\"]},\"_config\":{" + backupDir +
             "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString body =
            copyRequestBody(QStringLiteral("/d"), QStringLiteral("Quorvane:PC01//d"),
                            QStringLiteral("*.tmp"), c.pass, dir);
        // Just the two ends are compared, since the middle of the body is covered by the first
        // body test.
        EXPECT_TRUE(body.endsWith(c.filterAndConfig)) << body.toStdString();
        EXPECT_FALSE(body.contains(QStringLiteral("MaxAge"))) << body.toStdString();
        EXPECT_TRUE(body.startsWith(QStringLiteral("{\"srcFs\":\":local,links:/d\",")))
            << body.toStdString();
    }
}

TEST(LaunchReportLines, HeaderJobLineAndPlaceholder) {
    EXPECT_EQ(reportHeader(2), QStringLiteral("Numero de trabajos: 2"));
    // A Windows path goes into the line as it is, with its backslashes.
    EXPECT_EQ(jobLine(1, QStringLiteral("C:\\Datos\\Facturas")),
              QStringLiteral("1.- Haciendo sync/copy de C:\\Datos\\Facturas"));
    EXPECT_EQ(jobPlaceholder(QStringLiteral("7")), QStringLiteral("%jobid:7%"));
    // The 3 is the number of files, shown in the caption of a named pass; the by-size call below
    // gives no count and its caption has none.
    EXPECT_EQ(jobLine(2, QStringLiteral("/home/ana"), {CopyPass::Files::Named, {}, {}}, 3),
              QStringLiteral("2.- Haciendo sync/copy de /home/ana (3 archivos cambiados o por "
                             "enviar de nuevo)"));
    EXPECT_EQ(jobLine(2, QStringLiteral("/home/ana"), {CopyPass::Files::BySize, {}, {}}),
              QStringLiteral("2.- Haciendo sync/copy de /home/ana (el resto, por tamaño)"));
    // A default pass copies the whole folder and adds no note after the path.
    EXPECT_EQ(jobCaption(QStringLiteral("/home/ana"), {}), QStringLiteral("/home/ana"));
    EXPECT_EQ(refusedJobLine(QStringLiteral("directory not found")),
              QStringLiteral("Error: la copia no se pudo iniciar: directory not found"));
}

} // namespace
