#include "backup/launch_request.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteDestination, RemovesColonsThenTurnsBackslashesIntoSlashes) {
    const struct {
        const char* name;
        QString folder;
        QString expected;
    } cases[] = {
        {"drive folder", QStringLiteral("C:\\Datos\\Facturas"),
         QStringLiteral("Quorvane:PC01/C/Datos/Facturas")},
        {"drive root", QStringLiteral("D:\\"), QStringLiteral("Quorvane:PC01/D/")},
        {"network path", QStringLiteral("\\\\srv\\share\\x"),
         QStringLiteral("Quorvane:PC01///srv/share/x")},
        {"linux path", QStringLiteral("/home/ana/Año 2020"),
         QStringLiteral("Quorvane:PC01//home/ana/Año 2020")},
        {"colon inside a name", QStringLiteral("/srv/a:b"),
         QStringLiteral("Quorvane:PC01//srv/ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remoteDestination(QStringLiteral("Quorvane:PC01/"), c.folder), c.expected);
    }
}

TEST(CopyRequestBody, EveryValueIsAJsonStringAndThePatternAlsoGoesAsAFilter) {
    const QString dst = QStringLiteral("Quorvane:PC01//d");
    const QString tail = QStringLiteral(",\"_async\":true,");
    const struct {
        const char* name;
        QString folder;
        QString exclude;
        QString expected;
    } cases[] = {
        {"plain folder and pattern", QStringLiteral("/d"), QStringLiteral("*.{iso,exe}"),
         "{\"srcFs\":\"/d\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.{iso,exe}\",\"_filter\":{\"ExcludeRule\":[\"*.{iso,exe}\"]}}"},
        {"double quote in the folder", QStringLiteral("/el \"bueno\""), QStringLiteral("*.tmp"),
         "{\"srcFs\":\"/el \\\"bueno\\\"\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.tmp\",\"_filter\":{\"ExcludeRule\":[\"*.tmp\"]}}"},
        {"control characters escaped", QStringLiteral("/a\tb\x01"), QStringLiteral("x\ny"),
         "{\"srcFs\":\"/a\\tb\\u0001\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"x\\ny\",\"_filter\":{\"ExcludeRule\":[\"x\\ny\"]}}"},
        {"backslashes become slashes", QStringLiteral("C:\\Datos"), QStringLiteral("a\\*.tmp"),
         "{\"srcFs\":\"C:/Datos\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"a/*.tmp\",\"_filter\":{\"ExcludeRule\":[\"a/*.tmp\"]}}"},
        {"empty pattern excludes nothing", QStringLiteral("/d"), QString(),
         "{\"srcFs\":\"/d\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"\",\"_filter\":{\"ExcludeRule\":[]}}"},
        {"accents kept as they are", QStringLiteral("/Año"), QStringLiteral("*.ñ"),
         "{\"srcFs\":\"/Año\",\"dstFs\":\"" + dst + "\"" + tail +
             "\"exclude\":\"*.ñ\",\"_filter\":{\"ExcludeRule\":[\"*.ñ\"]}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyRequestBody(c.folder, dst, c.exclude), c.expected);
    }
}

TEST(LaunchReportLines, HeaderJobLineAndPlaceholder) {
    EXPECT_EQ(reportHeader(2), QStringLiteral("Numero de trabajos: 2"));
    EXPECT_EQ(jobLine(1, QStringLiteral("C:\\Datos\\Facturas")),
              QStringLiteral("1.- Haciendo sync/copy de C:\\Datos\\Facturas"));
    EXPECT_EQ(jobPlaceholder(QStringLiteral("7")), QStringLiteral("%jobid:7%"));
    EXPECT_EQ(refusedJobLine(QStringLiteral("directory not found")),
              QStringLiteral("Error: la copia no se pudo iniciar: directory not found"));
}

} // namespace
