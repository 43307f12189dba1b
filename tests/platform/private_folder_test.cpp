// The instance channel's folder and lock: only what is this user's alone is used.
#include "platform/file_lock.h"
#include "platform/private_folder.h"

#include "common/errors.h"
#include "support/file_mode.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A user id that is not ours, for files only root can hand to someone else.
constexpr uid_t otherUid = 65534;

TEST(PrivateFolder, OnlyAFolderOfOursThatNobodyElseCanEnterIsTaken) {
    QTemporaryDir base;
    const auto path = [&](const char* name) { return base.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(QDir().mkdir(path("propia")));
    // The mode that mkdir gives depends on the process's umask, so it is set explicitly. The same
    // goes for the other folders below.
    setFileMode(path("propia"), 0700);
    ASSERT_TRUE(QDir().mkdir(path("abierta")));
    setFileMode(path("abierta"), 0755);
    ASSERT_TRUE(QFile::link(path("propia"), path("enlace")));
    QFile(path("archivo")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkdir(path("ajena")));
    setFileMode(path("ajena"), 0700);
    // Giving a file to another user needs root. Without it the folder "ajena" stays ours with mode
    // 0700, and the table then expects it to be taken.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path("ajena")).constData(), otherUid, otherUid), 0);
    }

    // Most refused cases allow creation, which shows that the permission to create does not excuse
    // an unsuitable thing already in place. The link leads to a folder that passes by itself, so
    // it is refused for being a link.
    const struct {
        const char* name;
        const char* folder;
        bool create;
        bool taken;
    } cases[] = {
        {"ours, owner only", "propia", false, true},
        {"missing, made", "nueva", true, true},
        {"missing, not to be made", "falta", false, false},
        {"open to others", "abierta", true, false},
        {"a link to a private folder", "enlace", true, false},
        {"a file", "archivo", true, false},
        {"another user's", "ajena", true, !root}, // without root it is ours after all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.taken) {
            EXPECT_NO_THROW(ensurePrivateFolder(path(c.folder), c.create));
        } else {
            EXPECT_THROW(ensurePrivateFolder(path(c.folder), c.create), AppError);
        }
    }
    // The folder is made for its owner alone from the start, while one found open to others is
    // refused and not tightened.
    EXPECT_EQ(fileMode(path("nueva")), 0700);
    EXPECT_EQ(fileMode(path("abierta")), 0755) << "what is found is left as it was";
}

TEST(PrivateFolder, TheChannelFolderIsPrivateAndAnUnsafeRuntimeFolderIsPassedOver) {
    QTemporaryDir base;
    const QString runtime = base.filePath(QStringLiteral("runtime"));
    const QString files = base.filePath(QStringLiteral("archivos"));
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_TRUE(QDir().mkdir(files));
    setFileMode(runtime, 0700);
    {
        // The inner block ends this setting before the next one begins, so the settings do not
        // overlap.
        const ScopedEnvironment set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(instanceChannelFolder(files), runtime);
    }
    // Without it (as cron starts the program), or with one open to others, the same folder of
    // this user's own: the login's runtime folder, or one in the program's files.
    QString withoutRuntime;
    {
        const ScopedEnvironment unset("XDG_RUNTIME_DIR");
        // The answer depends on the machine: there may be a login folder below /run/user or not.
        // It is recorded here, and the unsuitable runtime folder must later lead to the same
        // answer.
        withoutRuntime = instanceChannelFolder(files);
    }
    // Mode 0777 lets others in, so this folder, accepted above with 0700, must now be passed over
    // although the variable names it.
    setFileMode(runtime, 0777);
    const ScopedEnvironment open("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(instanceChannelFolder(files), withoutRuntime);
    // Creation is not allowed in this call, so it passes only if the chosen folder already exists
    // and is private. Choosing a folder therefore includes making it.
    EXPECT_NO_THROW(ensurePrivateFolder(withoutRuntime, false));
    EXPECT_THAT(withoutRuntime.toStdString(),
                ::testing::AnyOf(::testing::StartsWith("/run/user/"),
                                 ::testing::StrEq((files + "/.canal").toStdString())))
        << "never a shared folder such as /tmp";
}

TEST(FileLock, ALockFileThatIsALinkOrSomeoneElsesIsRefused) {
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("destino"));
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = folder.filePath(QStringLiteral("enlace.lock"));
    ASSERT_TRUE(QFile::link(target, link));
    // The link's target is an ordinary file of ours, so the link itself is the reason for refusal.
    // Both ways to take a lock, with a time limit and without, must check it.
    EXPECT_THROW(ExclusiveFileLock::tryFor(link, std::chrono::milliseconds(0)), AppError);
    EXPECT_THROW(ExclusiveFileLock{link}, AppError);

    if (::geteuid() != 0)
        return; // only root can give a file away
    const QString others = folder.filePath(QStringLiteral("ajeno.lock"));
    QFile(others).open(QIODevice::WriteOnly);
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), otherUid, otherUid), 0);
    EXPECT_THROW(ExclusiveFileLock::tryFor(others, std::chrono::milliseconds(0)), AppError);
}

TEST(FileLock, ALockIsHeldUntilItsHolderLetsGoAndIsTheOwnersAlone) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("canal.lock"));
    // With a limit of zero the lock is tried without waiting, and an empty result means that
    // somebody else holds it. That is an expected outcome, unlike the refusals above, which throw.
    auto first = ExclusiveFileLock::tryFor(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(fileMode(path), 0600);
    // The second try comes from the same process and must still fail. The lock therefore has to
    // belong to its holder object, not to the process as a whole, or two holders in one program
    // would not exclude each other.
    EXPECT_FALSE(ExclusiveFileLock::tryFor(path, std::chrono::milliseconds(50)));
    // Destroying the holder is what releases the lock. The next line would fail if the file's mere
    // existence counted as a lock.
    first.reset();
    EXPECT_TRUE(ExclusiveFileLock::tryFor(path, std::chrono::milliseconds(0)));
}

} // namespace
