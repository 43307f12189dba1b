// The daemon's life with the real rclone on a free port: started with fresh credentials, an idle
// one an earlier start left replaced, a busy one kept, and only ours ever stopped.
#include "app/daemon_life.h"

#include "devtools/loopback_port.h"
#include "rc/daemon_control.h"
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class DaemonLifeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(installedRclone().isEmpty());
        folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\ntype=local\n");
        place.programFolder = folder.path();
        place.filesFolder = folder.path();
        place.settingsFile = folder.file(QStringLiteral("Quorvane.conf"));
        place.port = freeLoopbackPort();
    }
    void TearDown() override { stopDaemonsOf(folder); }

    TemporaryProgramFolder folder;
    DaemonPlace place;
};

TEST_F(DaemonLifeTest, AnIdleDaemonLeftOnThePortIsReplacedWithFreshCredentials) {
    TRcloneRC first;
    DaemonLife earlier(first);
    earlier.connect(place, false);
    ASSERT_EQ(daemonsOf(folder).size(), 1u);
    const std::vector<int> before = daemonsOf(folder);

    TRcloneRC second;
    DaemonLife later(second);
    later.connect(place, false);
    EXPECT_NE(daemonsOf(folder), before) << "the idle daemon was stopped and a new one started";
    EXPECT_EQ(daemonsOf(folder).size(), 1u);
    EXPECT_NE(second.credentials().password, first.credentials().password);
    EXPECT_NO_THROW(second.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")));
    EXPECT_THROW(first.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")), AppError)
        << "the old credentials open nothing";

    later.stopWhenIdle();
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(folder).empty(); }, 10000));
}

TEST_F(DaemonLifeTest, ABusyDaemonServesAsItIsAndStopEndsItWhateverItRuns) {
    TRcloneRC first;
    DaemonLife earlier(first);
    earlier.connect(place, false);
    // A copy held to 10 kB/s keeps the daemon busy.
    first.rc(QStringLiteral("core/bwlimit"), QStringLiteral("{\"rate\":\"10k\"}"));
    const QString source = folder.file(QStringLiteral("origen"));
    QDir().mkpath(source);
    QFile big(source + QStringLiteral("/grande.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(1024 * 1024, 'x'));
    big.close();
    first.rc(QStringLiteral("sync/copy"),
             QStringLiteral("{\"srcFs\":\"%1\",\"dstFs\":\"%2\",\"_async\":true}")
                 .arg(source, folder.file(QStringLiteral("destino"))));
    const std::vector<int> running = daemonsOf(folder);

    TRcloneRC second;
    DaemonLife later(second);
    later.connect(place, false);
    EXPECT_EQ(daemonsOf(folder), running) << "a busy daemon is not stopped";
    EXPECT_NO_THROW(second.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")));
    later.stopWhenIdle();
    EXPECT_EQ(daemonsOf(folder), running);

    later.stop();
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(folder).empty(); }, 10000));
}

TEST_F(DaemonLifeTest, ADaemonThatCannotRunIsSaidAndNothingIsLeft) {
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("rclone"))));
    TRcloneRC client;
    DaemonLife life(client);
    EXPECT_THROW(life.connect(place, false), DaemonUnavailableError);
    EXPECT_TRUE(daemonsOf(folder).empty());
}

} // namespace
