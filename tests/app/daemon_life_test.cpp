// The daemon's life with the real rclone on a free port: started with fresh credentials, an idle
// one an earlier start left replaced, a busy one kept, and only ours ever stopped.
#include "app/daemon_life.h"

#include "devtools/loopback_port.h"
#include "rc/daemon_control.h"
#include "rc/daemon_port.h"
#include "rc/rc_credentials.h"
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A port someone holds without listening is invisible in the tables: the daemon says in its log
// that it could not take it, and the start goes on at once on a free port, kept for later.
TEST_F(DaemonLifeTest, APortBoundWithoutListeningIsReplacedAtOnce) {
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int blocked = ntohs(address.sin_port);
    ASSERT_TRUE(keepPort(folder.path(), blocked));
    place.port.reset();
    place.startLimit = 20s; // a start that waited for the port would end here, failed

    TRcloneRC client;
    DaemonLife life(client);
    ASSERT_NO_THROW(life.connect(place, false));
    EXPECT_NE(client.port(), blocked);
    EXPECT_EQ(loadKeptPort(folder.path()), client.port());
    EXPECT_NO_THROW(client.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")));
    life.stop();
    ::close(blocker);
}

// A start that could not reach the running instance leaves the daemon on the port alone (it may
// be that instance's), runs its own on a port kept nowhere, and stops only that one.
TEST_F(DaemonLifeTest, AStartOnItsOwnStopsNoDaemonItDidNotStart) {
    TRcloneRC first;
    DaemonLife instance(first);
    instance.connect(place, false);
    ASSERT_TRUE(keepPort(folder.path(), first.port()));

    DaemonPlace alonePlace = place;
    alonePlace.port.reset();
    alonePlace.alone = true;
    TRcloneRC second;
    DaemonLife alone(second);
    alone.connect(alonePlace, false);
    EXPECT_NE(second.port(), first.port());
    EXPECT_EQ(daemonsOf(folder).size(), 2u);
    EXPECT_EQ(loadKeptPort(folder.path()), first.port()) << "its own port is kept nowhere";

    alone.stop();
    EXPECT_TRUE(waitUntil([&] { return daemonsOf(folder).size() == 1; }, 10000));
    EXPECT_NO_THROW(first.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")))
        << "the instance's daemon still serves it";
    instance.stop();
}

TEST_F(DaemonLifeTest, CredentialsThatCannotBeKeptStartNoDaemon) {
    // A folder where the credentials file should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkdir(rcCredentialsPath(folder.path())));
    TRcloneRC client;
    DaemonLife life(client);
    EXPECT_THROW(life.connect(place, false), DaemonUnavailableError);
    EXPECT_TRUE(daemonsOf(folder).empty());
}

} // namespace
