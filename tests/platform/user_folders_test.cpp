// Where the program keeps its files: beside itself while it can write there, per user otherwise.
#include "platform/user_folders.h"

#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// On Unix, Qt reports the rights of a file's owner twice when the owner is also the current user,
// as Owner and as User. Mode 0700 therefore reads as these six flags, and comparing with == also
// proves that group and others have none.
constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                               QFileDevice::WriteUser | QFileDevice::ExeUser;

// The order of the members matters: home must come before homeVariable, which reads its path, and
// destruction in reverse order ends the variables' guards before the folder is removed.
class FilesFolderTest : public ::testing::Test {
  protected:
    QString programFolder = QStringLiteral("/usr/lib/quorvane/");
    QTemporaryDir home;
    ScopedEnvironment homeVariable{"HOME", home.path().toLocal8Bit()};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME"};
    std::vector<QString> asked;
    // Refuses every folder and notes the question, so a test can tell which folders were asked
    // about and how often.
    std::function<bool(const QString&)> readOnly = [this](const QString& folder) {
        asked.push_back(folder);
        return false;
    };
};

TEST_F(FilesFolderTest, AWritableProgramFolderStaysPortable) {
    EXPECT_EQ(filesFolder(programFolder, [](const QString&) { return true; }), programFolder);
    EXPECT_FALSE(QDir(home.filePath(".config")).exists()) << "nothing is made in the home";
}

TEST_F(FilesFolderTest, AReadOnlyProgramFolderSendsTheFilesToThePrivateUserFolder) {
    const QString expected = home.path() + "/.config/quorvane/";
    EXPECT_EQ(filesFolder(programFolder, readOnly), expected);
    // One question only: the user folder is not put to the same check.
    EXPECT_EQ(asked, std::vector<QString>{programFolder});
    EXPECT_TRUE(QDir(expected).exists());
    EXPECT_EQ(QFile(expected).permissions(), privateFolder);
}

TEST_F(FilesFolderTest, XdgConfigHomeIsUsedWhenItIsAnAbsolutePath) {
    const ScopedEnvironment absolute("XDG_CONFIG_HOME", (home.path() + "/xdg/").toLocal8Bit());
    EXPECT_EQ(filesFolder(programFolder, readOnly), home.path() + "/xdg/quorvane/");
    EXPECT_EQ(QFile(home.path() + "/xdg/quorvane").permissions(), privateFolder);

    // A relative value is passed over, and the choice falls back to .config under HOME.
    const ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(filesFolder(programFolder, readOnly), home.path() + "/.config/quorvane/");
}

TEST_F(FilesFolderTest, AnExistingUserFolderIsKeptAsItIs) {
    const QString existing = home.path() + "/.config/quorvane";
    ASSERT_TRUE(QDir().mkpath(existing));
    // Group rights make the folder differ from a newly made one, so resetting its permissions
    // would show.
    QFile::setPermissions(existing, privateFolder | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    const QByteArray settings = "[Quorvane]\nuser=ana\n";
    QFile file(existing + "/Quorvane.conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();

    EXPECT_EQ(filesFolder(programFolder, readOnly), existing + "/");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings);
    EXPECT_TRUE(QFile(existing).permissions() & QFileDevice::ReadGroup) << "left as it was";
}

TEST_F(FilesFolderTest, WritableFolderCheckSeesRealPermissions) {
    EXPECT_TRUE(isWritableFolder(home.path()));
    EXPECT_FALSE(isWritableFolder(home.path() + "/missing"));
    // This folder exists but takes no new files, so existence alone must not pass.
    EXPECT_FALSE(isWritableFolder(QStringLiteral("/proc/1")));
}

TEST_F(FilesFolderTest, TheLocationAloneMakesNothing) {
    EXPECT_EQ(filesFolderLocation(programFolder, readOnly), home.path() + "/.config/quorvane/");
    EXPECT_FALSE(QDir(home.filePath(".config")).exists());
}

} // namespace
