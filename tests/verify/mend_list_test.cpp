#include "verify/mend_list.h"

#include "backup/launch_request.h"
#include "support/file_mode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class MendList : public ::testing::Test {
  protected:
    QString path() const { return dir.filePath(QStringLiteral("Quorvane.reparar")); }
    std::vector<FileDifference> read() const {
        std::vector<FileDifference> files;
        QString reason;
        EXPECT_TRUE(readMendList(path(), files, &reason)) << reason.toStdString();
        return files;
    }

    QTemporaryDir dir;
    const std::vector<FileDifference> found{
        {"/home/ana/Fotos", "2024/playa \"1\".jpg", DifferenceKind::Content},
        {"/home/ana/Fotos", "falta.png", DifferenceKind::Missing},
        {"/srv/datos", "línea\nnueva.txt", DifferenceKind::Size},
    };
};

TEST_F(MendList, KeepsTheFilesForTheOwnerOnlyAndForgetsWhatWasSent) {
    QString reason;
    ASSERT_TRUE(writeMendList(path(), found, &reason)) << reason.toStdString();
    EXPECT_EQ(fileMode(path()), 0600);
    EXPECT_EQ(read(), found);

    // A verification meanwhile found one more; the run sent the first two.
    std::vector<FileDifference> more = found;
    more.push_back({"/srv/datos", "otro.txt", DifferenceKind::Content});
    ASSERT_TRUE(writeMendList(path(), more, &reason));
    ASSERT_TRUE(forgetMended(path(), {found[0], found[1]}, &reason)) << reason.toStdString();
    EXPECT_EQ(read(), (std::vector<FileDifference>{found[2], more[3]}));

    ASSERT_TRUE(forgetMended(path(), more, &reason));
    EXPECT_FALSE(QFile::exists(path())) << "nothing left to send: no file";
    EXPECT_TRUE(read().empty());
}

TEST_F(MendList, ADamagedListIsAnErrorAndNothingIsSent) {
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"cut short", "[{\"carpeta\":\"/a\",\"archivo\":\"b\",\"difer"},
        {"not a list", "{\"carpeta\":\"/a\"}"},
        {"unknown kind", "[{\"carpeta\":\"/a\",\"archivo\":\"b\",\"diferencia\":\"otra\"}]"},
        {"no file name", "[{\"carpeta\":\"/a\",\"diferencia\":\"content\"}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        std::vector<FileDifference> files{found[0]};
        QString reason;
        EXPECT_FALSE(readMendList(path(), files, &reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(files.empty());
        EXPECT_FALSE(forgetMended(path(), found, &reason));
        EXPECT_TRUE(QFile::exists(path())) << "a list that cannot be read is left for a look";
    }
}

TEST_F(MendList, AFolderThatCouldNotBeVerifiedKeepsItsFiles) {
    const std::vector<FileDifference> newlyFound{
        {"/home/ana/Fotos", "otra.png", DifferenceKind::Size}};
    EXPECT_EQ(listAfterVerification(found, newlyFound, {"/srv/datos"}),
              (std::vector<FileDifference>{newlyFound[0], found[2]}));
    EXPECT_EQ(listAfterVerification(found, {}, {}), std::vector<FileDifference>{})
        << "a clean verification leaves nothing to send";
}

TEST(ExactFileRule, MatchesOneFileFromTheFolderTop) {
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

TEST(MendRequests, OneCopyPerFolderOfTheFilesWhoseContentDiffers) {
    const std::vector<FileDifference> files{
        {"/home/ana/Fotos", "a*.jpg", DifferenceKind::Content},
        {"/home/ana/Fotos", "falta.png", DifferenceKind::Missing},
        {"/srv/datos", "corto.txt", DifferenceKind::Size},
        {"/home/ana/Fotos", "sub/b.jpg", DifferenceKind::Content},
        {"/ya/no/listada", "c.txt", DifferenceKind::Content},
    };
    const std::vector<MendRequest> requests =
        mendRequests(files, {"/srv/datos", "/home/ana/Fotos"}, "Quorvane:PC01/");
    ASSERT_EQ(requests.size(), 1u) << "missing and resized files go with the folder's own copy";
    EXPECT_EQ(requests[0].folder, "/home/ana/Fotos");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body.toStdString()),
              nlohmann::json::parse(R"({"srcFs":":local,links:/home/ana/Fotos",
                  "dstFs":"Quorvane:PC01//home/ana/Fotos","_async":true,
                  "_filter":{"IncludeRule":["/a\\*.jpg","/sub/b.jpg"],"ExcludeRule":[]},
                  "_config":{"IgnoreTimes":true}})"));
}

// With old versions kept, the copy a mend replaces goes to the run's version area, as the
// folder's own copy does.
TEST(MendRequests, KeepTheReplacedCopyWhereTheRunKeepsVersions) {
    const std::vector<FileDifference> files{{"/srv/datos", "a.txt", DifferenceKind::Content},
                                            {"/srv/otros", "b.txt", DifferenceKind::Content}};
    const std::vector<MendRequest> requests = mendRequests(
        files, {"/srv/datos", "/srv/otros"}, "Quorvane:PC01/", [](const QString& folder) {
            return folder == "/srv/datos" ? QStringLiteral("Quorvane:PC01/.v/datos") : QString();
        });
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        nlohmann::json::parse(requests[0].body.toStdString())["_config"],
        nlohmann::json::parse(R"({"IgnoreTimes":true,"BackupDir":"Quorvane:PC01/.v/datos"})"));
    EXPECT_EQ(nlohmann::json::parse(requests[1].body.toStdString())["_config"],
              nlohmann::json::parse(R"({"IgnoreTimes":true})"))
        << "an empty area keeps no version";
}

// On Linux "\\" is a character of a name: the mend reads and writes where the folder's own copy
// does, not in a folder with "/" in its place.
TEST(MendRequests, ReadAndWriteWhereTheFoldersCopyDoes) {
    const QString folder = QStringLiteral("/home/ana/dir con \\ barra");
    const std::vector<MendRequest> requests =
        mendRequests({{folder, "a.txt", DifferenceKind::Content}}, {folder}, "Quorvane:PC01/");
    ASSERT_EQ(requests.size(), 1u);
    const auto mend = nlohmann::json::parse(requests[0].body.toStdString());
    EXPECT_EQ(mend["srcFs"], ":local,links:/home/ana/dir con \\ barra");
    EXPECT_EQ(mend["dstFs"], "Quorvane:PC01//home/ana/dir con \\ barra");
    const auto copy = nlohmann::json::parse(
        copyRequestBody(folder, remoteDestination(QStringLiteral("Quorvane:PC01/"), folder), {})
            .toStdString());
    EXPECT_EQ(mend["srcFs"], copy["srcFs"]);
    EXPECT_EQ(mend["dstFs"], copy["dstFs"]);
}

} // namespace
