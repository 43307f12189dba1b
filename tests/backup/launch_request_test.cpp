#include "backup/launch_request.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TEST(RemoteDestination, IsTheComputersFolderThenTheFolderAsItIs) {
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
    const QString head = QStringLiteral("{\"srcFs\":\":local,links:");
    const QString tail = QStringLiteral(",\"_async\":true,\"createEmptySrcDirs\":true,");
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
        EXPECT_EQ(copyRequestBody(c.folder, dst, c.exclude), c.expected);
    }
}

TEST(CopyPasses, AFolderCopiedWellBeforeGoesInTwoCallsTheModifiedFilesFirst) {
    EXPECT_EQ(copyPasses(std::nullopt).size(), 1u);
    EXPECT_EQ(copyPasses(std::nullopt).front().files, CopyPass::Files::All);

    const QDateTime since(QDate(2026, 3, 1), QTime(9, 30, 15), QTimeZone(3600));
    const std::vector<CopyPass> passes = copyPasses(since);
    ASSERT_EQ(passes.size(), 2u);
    const QString rules = QStringLiteral("\"_filter\":{\"ExcludeRule\":[\"*.tmp\"]");
    const struct {
        const char* name;
        CopyPass pass;
        QString filterAndConfig;
    } cases[] = {
        // The time goes in UTC, as RFC 3339 has it.
        {"files modified since, always sent", passes[0],
         rules + ",\"MaxAge\":\"2026-03-01T08:30:15Z\"},\"_config\":{\"IgnoreTimes\":true}}"},
        {"then the whole folder by size, unfiltered", passes[1], rules + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString body =
            copyRequestBody(QStringLiteral("/d"), QStringLiteral("Quorvane:PC01//d"),
                            QStringLiteral("*.tmp"), c.pass);
        EXPECT_TRUE(body.endsWith(c.filterAndConfig)) << body.toStdString();
        EXPECT_TRUE(body.startsWith(QStringLiteral("{\"srcFs\":\":local,links:/d\",")))
            << body.toStdString();
    }
}

// Every call of a run that keeps versions names the run's version folder, the split copy's
// size pass included: a same-size change it uploads replaces a copy too.
TEST(CopyRequestBody, AVersionFolderGoesIntoEveryPassAsBackupDir) {
    const QDateTime since(QDate(2026, 3, 1), QTime(9, 30, 15), QTimeZone(3600));
    const std::vector<CopyPass> split = copyPasses(since);
    const QString dir = QStringLiteral("Quorvane:PC01/.versiones/2026-12-15_213000//d \"x\"");
    const QString backupDir =
        QStringLiteral("\"BackupDir\":\"Quorvane:PC01/.versiones/2026-12-15_213000//d \\\"x\\\"\"");
    const struct {
        const char* name;
        CopyPass pass;
        QString config;
    } cases[] = {
        {"whole folder", CopyPass{}, "\"_config\":{\"IgnoreTimes\":true," + backupDir + "}}"},
        {"modified since", split[0], "\"_config\":{\"IgnoreTimes\":true," + backupDir + "}}"},
        {"by size", split[1], "]},\"_config\":{" + backupDir + "}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString body =
            copyRequestBody(QStringLiteral("/d"), QStringLiteral("Quorvane:PC01//d"),
                            QStringLiteral("*.tmp"), c.pass, dir);
        EXPECT_TRUE(body.endsWith(c.config)) << body.toStdString();
        EXPECT_EQ(body.count(QStringLiteral("BackupDir")), 1) << body.toStdString();
    }
}

TEST(LaunchReportLines, HeaderJobLineAndPlaceholder) {
    EXPECT_EQ(reportHeader(2), QStringLiteral("Numero de trabajos: 2"));
    EXPECT_EQ(jobLine(1, QStringLiteral("C:\\Datos\\Facturas")),
              QStringLiteral("1.- Haciendo sync/copy de C:\\Datos\\Facturas"));
    EXPECT_EQ(jobPlaceholder(QStringLiteral("7")), QStringLiteral("%jobid:7%"));
    const CopyPass modified{CopyPass::Files::ModifiedSince,
                            QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15))};
    EXPECT_EQ(jobLine(2, QStringLiteral("/home/ana"), modified),
              QStringLiteral("2.- Haciendo sync/copy de /home/ana (lo modificado desde el "
                             "01/03/2026 09:30:15)"));
    EXPECT_EQ(jobLine(2, QStringLiteral("/home/ana"), {CopyPass::Files::BySize, {}}),
              QStringLiteral("2.- Haciendo sync/copy de /home/ana (el resto, por tamaño)"));
    EXPECT_EQ(jobCaption(QStringLiteral("/home/ana"), {}), QStringLiteral("/home/ana"));
    EXPECT_EQ(followingJobMarker(3), QStringLiteral("%siguiente:3%"));
    EXPECT_EQ(refusedJobLine(QStringLiteral("directory not found")),
              QStringLiteral("Error: la copia no se pudo iniciar: directory not found"));
}

} // namespace
