// The session start entry: its place, its text and its removal.
#include "platform/autostart.h"

#include "common/errors.h"
#include "support/scoped_environment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace {

struct ExecCase {
    const char* name;
    const char* program;
    const char* execLine;
};

// Two layers of escaping stack up here. Inside the Exec quotes a dollar, a quote or a backslash
// takes a backslash, and then the entry's string values double each backslash once more. So $
// becomes \$ and then \\$, while one backslash becomes two and then four. A percent sign is
// doubled instead, because a single one starts a field code such as %f.
TEST(SessionStartEntry, ExecQuotesTheProgramPathAsDesktopEntriesRequire) {
    const ExecCase cases[] = {
        {"plain", "/usr/lib/quorvane/quorvane", "Exec=\"/usr/lib/quorvane/quorvane\""},
        {"blank", "/home/ana/mis programas/quorvane", "Exec=\"/home/ana/mis programas/quorvane\""},
        {"dollar and quote", "/opt/a$b\"c/quorvane", "Exec=\"/opt/a\\\\$b\\\\\"c/quorvane\""},
        {"backslash", "/opt/a\\b/quorvane", "Exec=\"/opt/a\\\\\\\\b/quorvane\""},
        {"percent", "/opt/100%/quorvane", "Exec=\"/opt/100%%/quorvane\""},
    };
    for (const ExecCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lines are compared, so stray text before or after the expected Exec line fails the
        // case too.
        const QList<QByteArray> lines = sessionStartEntry(QString::fromUtf8(c.program)).split('\n');
        EXPECT_TRUE(lines.contains(QByteArray(c.execLine))) << lines.join('|').toStdString();
        EXPECT_EQ(lines.first(), "[Desktop Entry]");
        EXPECT_TRUE(lines.contains("Type=Application"));
    }
}

TEST(SessionStartEntry, IsAValidDesktopEntry) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("quorvane.desktop");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sessionStartEntry("/opt/a$b\"c d/quorvane"));
    // The validator is another process and sees just what has left QFile's buffer, so the file is
    // closed before it starts.
    file.close();
    QProcess check;
    check.start(validator, {path});
    ASSERT_TRUE(check.waitForFinished());
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

TEST(SessionStartEntry, WrittenIntoTheUsersAutostartFolderAndRemoved) {
    QTemporaryDir home;
    const ScopedEnvironment homeVariable("HOME", home.path().toLocal8Bit());
    // The expected path is the fallback under HOME, so a value of this variable from the tester's
    // own session must not take part.
    const ScopedEnvironment configHome("XDG_CONFIG_HOME");
    const QString entry = home.path() + "/.config/autostart/quorvane.desktop";
    ASSERT_EQ(sessionStartEntryPath(), entry);

    setSessionStart(true, "/usr/lib/quorvane/quorvane");
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sessionStartEntry("/usr/lib/quorvane/quorvane"));
    file.close();

    setSessionStart(false, "/usr/lib/quorvane/quorvane");
    EXPECT_FALSE(QFile::exists(entry));
    // Switching off twice must be harmless: a missing entry counts as removed, not as a failure.
    EXPECT_NO_THROW(setSessionStart(false, "/usr/lib/quorvane/quorvane")) << "already gone";
}

TEST(SessionStartEntry, AnUnwritablePlaceIsReportedInSpanish) {
    QTemporaryDir home;
    // A regular file stands where the configuration folder should be, so nothing can be created
    // below it. Unlike missing write permission, this stops root as well.
    QFile blocker(home.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ScopedEnvironment configHome("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    EXPECT_THAT(
        [&] { setSessionStart(true, "/usr/lib/quorvane/quorvane"); },
        ThrowsMessage<AppError>(AllOf(StartsWith("No se pudo crear el inicio con la sesión ("),
                                      HasSubstr(home.filePath("config").toStdString()))));
}

} // namespace
