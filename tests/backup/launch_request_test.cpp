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

TEST(BreaksCopyRequest, RefusesQuotesAndControlCharactersOnly) {
    const struct {
        const char* name;
        QString value;
        bool breaks;
    } cases[] = {
        {"plain path", QStringLiteral("/home/ana/Fotos"), false},
        {"accents, blanks and symbols", QStringLiteral("C:\\Año & Co + {x}"), false},
        {"double quote", QStringLiteral("*.{iso,\"exe}"), true},
        {"line feed", QStringLiteral("/a\nb"), true},
        {"unit separator", QStringLiteral("/a\x1f"), true},
        {"tab", QStringLiteral("/a\tb"), true},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(breaksCopyRequest(c.value), c.breaks);
    }
}

TEST(CopyRequestBody, FillsTheTemplateWithoutEscaping) {
    EXPECT_EQ(copyRequestBody(QStringLiteral("C:\\Datos"), QStringLiteral("Quorvane:PC01/C/Datos"),
                              QStringLiteral("*.{iso,exe}")),
              QStringLiteral("{\"srcFs\":\"C:\\Datos\",\"dstFs\":\"Quorvane:PC01/C/Datos\","
                             "\"_async\":true,\"exclude\":\"*.{iso,exe}\"}"));
}

TEST(LaunchReportLines, HeaderJobLineAndPlaceholder) {
    EXPECT_EQ(reportHeader(2), QStringLiteral("Numero de trabajos: 2"));
    EXPECT_EQ(jobLine(1, QStringLiteral("C:\\Datos\\Facturas")),
              QStringLiteral("1.- Haciendo sync/copy de C:\\Datos\\Facturas"));
    EXPECT_EQ(jobPlaceholder(QStringLiteral("7")), QStringLiteral("%jobid:7%"));
}

} // namespace
