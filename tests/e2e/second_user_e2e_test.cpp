// Another local user on the same computer: what they place where the program looks, and what
// they listen on, gets nothing from it and stops nothing. These tests make a throwaway user.
#include "backup_program.h"

#include "app/daemon_life.h"
#include "backup/run_daemon.h"
#include "common/errors.h"
#include "devtools/loopback_port.h"
#include "platform/instance_channel.h"
#include "platform/process_table.h"
#include "platform/socket_owner.h"
#include "rc/daemon_port.h"
#include "support/file_mode.h"
#include "support/http_test_server.h"
#include "support/second_user.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr int runLimitMs = 120000;

sockaddr_un localAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// In a forked child: serves every connection on the listening sockets by reading what comes and
// answering as a running instance that reports a good end (status 0); each byte received is
// written down in `received`. Only system calls, as a forked child of a threaded process may.
[[noreturn]] void answerAsAFakeInstance(const int* sockets, int count, const char* received) {
    static const char goodEnd[] = {1, 0, 0, 0, 0}; // the exit frame, status 0
    pollfd waiting[4] = {};
    for (int i = 0; i < count; ++i)
        waiting[i] = {sockets[i], POLLIN, 0};
    for (;;) {
        if (::poll(waiting, nfds_t(count), -1) <= 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!(waiting[i].revents & POLLIN))
                continue;
            const int connection = ::accept(sockets[i], nullptr, nullptr);
            if (connection < 0)
                continue;
            pollfd data{connection, POLLIN, 0};
            char bytes[4096];
            ssize_t got = 0;
            if (::poll(&data, 1, 1000) > 0)
                got = ::read(connection, bytes, sizeof bytes);
            if (got > 0) {
                const int log = ::open(received, O_WRONLY | O_CREAT | O_APPEND, 0666);
                (void)::write(log, bytes, size_t(got));
                ::close(log);
            }
            (void)::write(connection, goodEnd, sizeof goodEnd);
            ::close(connection);
        }
    }
}

class SecondUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!user.available())
            GTEST_SKIP() << "only root can make a second user";
    }

    SecondUser user;
};

using SecondUserPeers = SecondUserTest;

// The names the channel of a program folder had (in the shared temporary folder) and has now
// (in the channel folder), where another user may place files first.
struct ChannelNames {
    std::string socket;
    std::string lock;
};

ChannelNames oldChannelNames(const QString& sharedTemp, const QString& programFolder) {
    const QByteArray folder = QDir::cleanPath(QDir(programFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex();
    const QString socket =
        sharedTemp + QStringLiteral("/quorvane-%1-%2").arg(::getuid()).arg(hash.left(20));
    return {QFile::encodeName(socket).toStdString(),
            QFile::encodeName(socket + QStringLiteral(".lock")).toStdString()};
}

ChannelNames channelNames(const QString& channelFolder, const QString& programFolder) {
    const QString socket = instanceSocketName(programFolder, channelFolder);
    return {QFile::encodeName(socket).toStdString(),
            QFile::encodeName(socket + QStringLiteral(".lock")).toStdString()};
}

class SecondUserSquatting : public SecondUserTest {
  protected:
    void SetUp() override {
        SecondUserTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(program.installed());
        ASSERT_TRUE(shared.isValid());
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(account.start());
        // A temporary folder every user may write in, as /tmp is.
        ASSERT_TRUE(setFileMode(shared.path(), 01777));
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 accountSettings(account, endpoint.url(notificationPath)));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"),
                                 folderListFile({source.filePath(QStringLiteral("datos"))}));
    }
    void TearDown() override {
        SecondUser::end(squatter);
        stopDaemonsOf(program.folder);
    }

    QString runtimeFolder() const { return shared.filePath(QStringLiteral("runtime")); }
    QString receivedFile() const { return shared.filePath(QStringLiteral("recibido")); }

    // In the system's /tmp itself: the suite's own temporary folder is closed to other users.
    QTemporaryDir shared{QStringLiteral("/tmp/quorvane-compartida-XXXXXX")};
    QTemporaryDir source;
    WebDavServer account{accountUser, accountPassword};
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    BackupProgram program;
    pid_t squatter = -1;
};

// Before the program starts, the other user takes the channel's names: where the program kept
// them in the shared temporary folder, and in a runtime folder of theirs that the environment
// names. The scheduled backup hands nothing to them, is not blocked, and copies for real.
TEST_F(SecondUserSquatting, ChannelNamesTakenFirstNeverGetAHandOverAndBlockNoBackup) {
    const struct {
        const char* name;
        bool lock;
        bool listening;
    } cases[] = {
        {"an empty lock", true, false},
        {"a listening socket only", false, true},
        {"a lock and a listening socket", true, true},
    };
    const std::string runtime = QFile::encodeName(runtimeFolder()).toStdString();
    const std::string received = QFile::encodeName(receivedFile()).toStdString();
    const ChannelNames places[] = {oldChannelNames(shared.path(), program.folder.path()),
                                   channelNames(runtimeFolder(), program.folder.path())};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run has other contents to copy (plain WebDAV compares sizes).
        const QByteArray contents = QByteArray("copiado con ") + c.name;
        ASSERT_TRUE(writeTreeFile(source.filePath(QStringLiteral("datos/a.txt")), contents));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        squatter = user.fork([&] {
            if (!user.becomeUser())
                return;
            ::mkdir(runtime.c_str(), 0700);
            int sockets[2];
            int count = 0;
            for (const ChannelNames& place : places) {
                if (c.lock)
                    ::close(::open(place.lock.c_str(), O_WRONLY | O_CREAT, 0644));
                if (!c.listening)
                    continue;
                const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                const sockaddr_un address = localAddress(place.socket);
                if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                        0 &&
                    ::listen(listener, 8) == 0)
                    sockets[count++] = listener;
            }
            (void)::write(ready[1], "r", 1);
            if (count == 0)
                for (;;)
                    ::pause();
            answerAsAFakeInstance(sockets, count, received.c_str());
        });
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not set up";
        ::close(ready[0]);

        QProcessEnvironment environment = environmentWithoutDisplay();
        environment.insert(QStringLiteral("TMPDIR"), shared.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        program.start({QStringLiteral("/Backup")}, environment);
        ASSERT_TRUE(program.waitForEnd(runLimitMs)) << program.messages().toStdString();
        EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();
        EXPECT_EQ(fileBytes(backedUpFolder(account, source.filePath(QStringLiteral("datos"))) +
                            QStringLiteral("/a.txt")),
                  contents);
        EXPECT_FALSE(QFile::exists(receivedFile())) << "the other user received a hand-over";

        SecondUser::end(squatter);
        squatter = -1;
        ASSERT_TRUE(QDir(runtimeFolder()).removeRecursively());
        for (const ChannelNames& place : places) {
            QFile::remove(QFile::decodeName(place.socket.c_str()));
            QFile::remove(QFile::decodeName(place.lock.c_str()));
        }
    }
}

// In the user's own channel folder a socket can only be another user's when root put it there;
// the hand-over checks the listener's user all the same and sends it nothing.
TEST_F(SecondUserPeers, AListenerOfAnotherUserInTheChannelGetsNothing) {
    QTemporaryDir channel;
    const QString programFolder = channel.filePath(QStringLiteral("programa"));
    const ChannelNames names = channelNames(channel.path(), programFolder);
    int counted[2];
    ASSERT_EQ(::pipe(counted), 0);
    const pid_t squatter = user.fork([&] {
        // Bound and locked as root, in the private folder; listening as the other user.
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = localAddress(names.socket);
        const int lock = ::open(names.lock.c_str(), O_RDWR | O_CREAT, 0600);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::flock(lock, LOCK_EX) != 0 || !user.becomeUser() || ::listen(listener, 8) != 0)
            return;
        (void)::write(counted[1], "r", 1);
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            char bytes[256];
            const ssize_t got = ::read(connection, bytes, sizeof bytes);
            if (got > 0)
                (void)::write(counted[1], bytes, size_t(got));
            ::close(connection);
        }
    });
    ::close(counted[1]);
    char byte = 0;
    ASSERT_EQ(::read(counted[0], &byte, 1), 1);

    InstanceChannel channelOfFolder(programFolder, channel.path());
    EXPECT_FALSE(channelOfFolder.claim()) << "the other process holds the lock";
    EXPECT_THAT(
        [&] { channelOfFolder.handOver({QStringLiteral("/Backup")}, [](const QString&) {}); },
        ThrowsMessage<AppError>(HasSubstr("no es de este usuario")));
    SecondUser::end(squatter);
    EXPECT_EQ(::read(counted[0], &byte, 1), 0) << "nothing reached the other user";
    ::close(counted[0]);
}

// The running instance's end drops a connection from another user unread.
TEST_F(SecondUserPeers, TheInstanceTellsAConnectionOfAnotherUser) {
    // An abstract name (a leading zero byte): no file whose rights could keep the other out.
    std::string name(1, '\0');
    name += "quorvane-prueba-" + std::to_string(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const pid_t other = user.fork([&] {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (user.becomeUser())
            ::connect(client, reinterpret_cast<const sockaddr*>(&address), length);
        ::pause();
    });
    pollfd incoming{listener, POLLIN, 0};
    if (::poll(&incoming, 1, 10000) != 1) {
        SecondUser::end(other);
        FAIL() << "the other user could not connect";
    }
    const int fromOther = ::accept(listener, nullptr, nullptr);
    EXPECT_FALSE(peerIsSameUser(fromOther));

    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), length), 0);
    const int fromUs = ::accept(listener, nullptr, nullptr);
    EXPECT_TRUE(peerIsSameUser(fromUs));
    SecondUser::end(other);
    for (const int fd : {fromOther, fromUs, client, listener})
        ::close(fd);
}

// Another user's listener on the daemon's port is never taken for our daemon.
TEST_F(SecondUserPeers, AListenerOfAnotherUserOnTheDaemonPortIsSomeoneElses) {
    QTemporaryDir folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = user.fork([&] {
        if (!user.becomeUser())
            return;
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        const unsigned short port = ntohs(address.sin_port);
        (void)::write(ready[1], &port, sizeof port);
        for (;;)
            ::pause();
    });
    ::close(ready[1]);
    unsigned short port = 0;
    ASSERT_EQ(::read(ready[0], &port, sizeof port), ssize_t(sizeof port));
    ::close(ready[0]);

    const std::vector<PortListener> listeners = loopbackListeners(port);
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_EQ(listeners.front().uid, user.uid());
    EXPECT_EQ(portHolder(port, folder.filePath(QStringLiteral("Quorvane.conf"))).kind,
              PortHolder::Someone);
    SecondUser::end(other);
}

// Our daemon dies (as the OOM killer ends it) and another user binds its port at once: every
// later call, the password's included, is refused before a byte is written, and a run asking
// after its daemon finds it lost.
TEST_F(SecondUserPeers, WhoeverTakesTheDaemonsPortAfterItGetsNoCall) {
    TemporaryProgramFolder folder;
    folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\ntype=local\n");
    DaemonPlace place;
    place.programFolder = folder.path();
    place.filesFolder = folder.path();
    place.settingsFile = folder.file(QStringLiteral("Quorvane.conf"));
    place.port = freeLoopbackPort();
    TRcloneRC client;
    DaemonLife life(client);
    ASSERT_NO_THROW(life.connect(place, false));
    const ProcessId daemon = client.daemonProcess();
    ASSERT_NE(daemon, 0);
    ASSERT_EQ(::kill(pid_t(daemon), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !processRunning(daemon); }, 10000));

    int counted[2];
    ASSERT_EQ(::pipe(counted), 0);
    const unsigned short port = static_cast<unsigned short>(client.port());
    const pid_t other = user.fork([&] {
        if (!user.becomeUser())
            return;
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // At once: as soon as the system has closed the dead daemon's socket.
        int attempts = 0;
        while (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
               ++attempts < 500)
            ::usleep(10000);
        if (::listen(listener, 8) != 0)
            return;
        (void)::write(counted[1], "r", 1);
        for (;;) { // answers every call as the daemon would, and tells what it received
            const int connection = ::accept(listener, nullptr, nullptr);
            pollfd data{connection, POLLIN, 0};
            char bytes[4096];
            if (::poll(&data, 1, 1000) > 0) {
                const ssize_t got = ::read(connection, bytes, sizeof bytes);
                if (got > 0)
                    (void)::write(counted[1], bytes, size_t(got));
            }
            static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
            (void)::write(connection, answer, sizeof answer - 1);
            ::close(connection);
        }
    });
    ::close(counted[1]);
    char byte = 0;
    ASSERT_EQ(::read(counted[0], &byte, 1), 1) << "the other user could not take the port";

    EXPECT_THROW(client.rc(QStringLiteral("core/stats"), QStringLiteral("{}")),
                 UnprovenDaemonError);
    EXPECT_THROW(client.rcVerbatim(QStringLiteral("config/password"),
                                   QStringLiteral("{\"pass\":\"la-clave-de-la-cuenta\"}")),
                 UnprovenDaemonError);
    EXPECT_EQ(checkRunDaemon(client, daemon), RunDaemon::Gone);
    SecondUser::end(other);
    EXPECT_EQ(::read(counted[0], &byte, 1), 0) << "nothing reached the other user";
    ::close(counted[0]);
}

// The running instance drops another user's hand-over unread: nothing it asks is done.
TEST_F(SecondUserPeers, TheInstanceDoesNothingAnotherUserHandsIt) {
    QTemporaryDir channel;
    ASSERT_TRUE(setFileMode(channel.path(), 0755));
    const QString name = channel.filePath(QStringLiteral("canal"));
    InstanceServer server;
    bool handled = false;
    server.setDefaultHandler([&](HandedRequest& request) {
        handled = true;
        request.finish(0);
    });
    ASSERT_TRUE(server.listen(name));
    const std::string path = QFile::encodeName(name).toStdString();
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0) << "open to the other user, as a mistake could";
    QByteArray handOver;
    QDataStream frame(&handOver, QIODevice::WriteOnly);
    frame << QStringList{QStringLiteral("/Backup")};
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = user.fork([&] {
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = localAddress(path);
        if (user.becomeUser() &&
            ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            (void)::write(client, handOver.constData(), size_t(handOver.size()));
        (void)::write(done[1], "r", 1);
        ::pause();
    });
    ::close(done[1]);
    char byte = 0;
    ASSERT_EQ(::read(done[0], &byte, 1), 1);
    ::close(done[0]);
    for (int i = 0; i < 50; ++i) { // the connection and its bytes reach the event loop
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(10000);
    }
    EXPECT_FALSE(handled) << "another user's arguments were acted on";
    SecondUser::end(other);
}

// Where the user has no runtime folder (a cron start outside a login), another user's folder
// where the channel was once kept in /tmp changes nothing: the channel lives in the user's own
// files and the scheduled run goes through it.
TEST_F(SecondUserSquatting, AChannelFolderOfAnotherUserInTmpChangesNothing) {
    const std::string old = "/tmp/quorvane-" + std::to_string(::geteuid());
    const bool existed = QFileInfo::exists(QString::fromStdString(old));
    if (existed)
        GTEST_SKIP() << old << " is there already";
    squatter = user.fork([&] {
        if (user.becomeUser())
            ::mkdir(old.c_str(), 0777);
        ::pause();
    });
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(QString::fromStdString(old)); }, 10000));
    ASSERT_TRUE(writeTreeFile(source.filePath(QStringLiteral("datos/a.txt")), "nuevo"));
    QProcessEnvironment environment = environmentWithoutDisplay();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program.start({QStringLiteral("/Backup")}, environment);
    ASSERT_TRUE(program.waitForEnd(runLimitMs)) << program.messages().toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.messages().toStdString();
    EXPECT_THAT(program.messages().toStdString(), ::testing::Not(HasSubstr("por su cuenta")));
    EXPECT_EQ(fileBytes(backedUpFolder(account, source.filePath(QStringLiteral("datos"))) +
                        QStringLiteral("/a.txt")),
              "nuevo");
    SecondUser::end(squatter);
    squatter = -1;
    ::rmdir(old.c_str());
}

} // namespace
