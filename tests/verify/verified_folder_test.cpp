#include "verify/verification.h"
#include "verify/verification_result.h"

#include "app/scripted_daemon.h"
#include "backup/launch_request.h"
#include "config/folder_list.h"

#include <gtest/gtest.h>

namespace {

// A verification lists the folder and its copy where the copy itself read and wrote them: on
// Linux "\" and ":" are characters of a name, so the path goes as it is.
TEST(VerifiedFolder, IsWhereTheCopyReadsAndWrites) {
    const struct {
        const char* name;
        QString folder;
        QString localFs;
        QString accountFs;
    } cases[] = {
        {"plain", "/home/ana/Fotos", "/home/ana/Fotos", "Quorvane:PC01//home/ana/Fotos"},
        {"a backslash", "/home/ana/dir con \\ barra", "/home/ana/dir con \\ barra",
         "Quorvane:PC01//home/ana/dir con \\ barra"},
        {"a colon", "/home/ana/Proyecto:beta", "/home/ana/Proyecto:beta",
         "Quorvane:PC01//home/ana/Proyecto:beta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VerifiedFolder places = verifiedFolder(QStringLiteral("Quorvane:PC01/"), c.folder);
        EXPECT_EQ(places.localFs.toStdString(), c.localFs.toStdString());
        EXPECT_EQ(places.accountFs.toStdString(), c.accountFs.toStdString());
        EXPECT_EQ(places.accountFs, remoteDestination(QStringLiteral("Quorvane:PC01/"), c.folder));
        EXPECT_EQ(QStringLiteral(":local,links:") + places.localFs, localFolderFs(c.folder));
    }
}

// The local file compared byte for byte lies where the copy read it.
TEST(VerifiedFolder, LocalFilesLieInTheFolderAsTheCopyReadsIt) {
    const struct {
        const char* name;
        QString folder;
        QString expected;
    } cases[] = {
        {"plain", "/home/ana/Fotos", "/home/ana/Fotos/a/b.jpg"},
        {"a trailing slash", "/home/ana/Fotos/", "/home/ana/Fotos/a/b.jpg"},
        {"a name ending in a backslash", "/home/ana/raro\\", "/home/ana/raro\\/a/b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localFilePath(c.folder, QStringLiteral("a/b.jpg")), c.expected);
    }
}

// A blank or relative entry would have the daemon list the folder it runs in: it is not asked.
TEST(VerifiedFolder, AnEntryThatIsNoFullPathIsNeverListed) {
    ScriptedDaemon daemon;
    VerificationSetup setup;
    setup.folders = {QString(), QStringLiteral("Documentos")};
    setup.destinoremoto = QStringLiteral("Quorvane:PC01/");
    QStringList said;
    const VerificationResult result = verifyBackup(
        daemon.client(), setup, [&](const QString& line) { said << line; }, [] {});
    EXPECT_TRUE(daemon.requests().empty());
    EXPECT_TRUE(said.isEmpty()) << said.join(u'\n').toStdString();
    EXPECT_EQ(result.unverifiedFolders, setup.folders);
    EXPECT_EQ(result.problems, (QStringList{*folderEntryProblem(QString()),
                                            *folderEntryProblem(QStringLiteral("Documentos"))}));
    EXPECT_EQ(verificationExitStatus(result), ExitStatus::OtherFailure);
}

} // namespace
