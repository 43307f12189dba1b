// The daemon's control against a loopback fake that answers on cue what the real daemon only
// does by chance: a job expiring between the list and its status, refusals, broken replies,
// a listener that never answers.
#include "backup/job_poll.h"
#include "backup/run_daemon.h"
#include "devtools/rclone_daemon.h"
#include "platform/socket_owner.h"
#include "rc/daemon_control.h"
#include "rc/daemon_port.h"
#include "support/http_test_server.h"
#include "support/program_folder.h"
#include "support/silent_listener.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

// Good replies go out as plain text although they carry JSON, so the tests that expect success
// also show that the client does not insist on a JSON content type.
QByteArray ok(const QByteArray& body) {
    return LoopbackHttpServer::reply(200, "OK", body, "text/plain; charset=utf-8");
}

// The status is 500, the same as for any other error of the daemon; only the error text tells that
// the job is gone.
const QByteArray jobNotFound = LoopbackHttpServer::reply(
    500, "Internal Server Error",
    "{\"error\":\"job not found\",\"input\":{\"jobid\":2},\"path\":\"job/status\",\"status\":500}");

// A daemon that lists jobs 1 and 2 and answers the status of job 2 with `job2Status`; job 1
// has finished. It names `pid` as its process.
class FakeDaemon {
  public:
    // Requests are matched by target first. What is left is taken as a status question and told
    // apart by its exact body, so the client must send `{"jobid":1}` without spaces; any other
    // body gets job2Status. The handler copies its values because it outlives the constructor's
    // parameters.
    explicit FakeDaemon(QByteArray job2Status, qint64 pid = 0)
        : server([job2Status, pid](const RecordedRequest& request) {
              if (request.target == "/job/list")
                  return ok("{\n\t\"jobids\": [1, 2]\n}\n");
              if (request.target == "/core/pid")
                  return ok("{\"pid\": " + QByteArray::number(pid) + "}\n");
              if (request.target == "/rc/noop")
                  return ok("{}\n");
              if (request.body == "{\"jobid\":1}")
                  return ok("{\"finished\":true,\"id\":1,\"success\":true,\"error\":\"\"}");
              return job2Status;
          }) {}

    // Each call makes a new client for the same port. The short limits keep a test from hanging
    // should the fake fail to answer.
    TRcloneRC client() const {
        TRcloneRC rc(server.port());
        rc.setTimeLimits({500ms, 500ms});
        return rc;
    }

    // Public so that a test can read which requests arrived.
    LoopbackHttpServer server;
};

// Replies that must count as errors in the idle test, in the poll and in the stop. The second has
// the same status code as jobNotFound but another error text, so a check of the code alone would
// wrongly take the job as finished.
const struct FailureCase {
    const char* name;
    QByteArray job2Status;
} failures[] = {
    {"credentials refused", LoopbackHttpServer::reply(401, "Unauthorized", "Unauthorized\n")},
    {"another error of the daemon",
     LoopbackHttpServer::reply(
         500, "Internal Server Error",
         "{\"error\":\"context canceled\",\"input\":{\"jobid\":2},\"status\":500}")},
    {"a reply that is not JSON", ok("<html>job 2</html>")},
};

TEST(FakeDaemonIdleTest, AJobThatExpiresBetweenTheListAndItsStatusCountsAsFinished) {
    const FakeDaemon daemon(jobNotFound);
    EXPECT_TRUE(isDaemonIdle(daemon.client()));

    // The counterpart: one unfinished job is enough to make the daemon busy, which shows that job
    // 2 is really asked about and not skipped.
    const FakeDaemon busy(ok("{\"finished\":false,\"id\":2}"));
    EXPECT_FALSE(isDaemonIdle(busy.client()));
}

TEST(FakeDaemonIdleTest, OtherStatusFailuresAreFailuresNotFinishedJobs) {
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.name);
        const FakeDaemon daemon(c.job2Status);
        // The failure must come out as an exception: true would allow a stop on no evidence, and
        // false would hide the error behind a busy daemon.
        EXPECT_THROW(isDaemonIdle(daemon.client()), AppError);
    }
}

TEST(FakeDaemonIdleTest, TheTicksPollEndsWithTheErrorAndCountsNothingFinished) {
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.name);
        const FakeDaemon daemon(c.job2Status);
        // Only job 2 is followed, the one whose status reply is broken.
        std::set<std::int64_t> own{2};
        EXPECT_THROW(pollOwnJobs(daemon.client(), own), AppError);
    }
}

// The process the fake daemon names as itself: a child of the test, so nothing else is touched.
class NamedProcess {
  public:
    // The wait is needed because the pid is not known until the process has started. Should the
    // test die before its cleanup, the child ends by itself after 60 seconds.
    NamedProcess() {
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        process.waitForStarted();
    }
    // Waiting after the kill also collects the ended child, so it does not stay behind as a
    // zombie.
    ~NamedProcess() {
        process.kill();
        process.waitForFinished();
    }
    qint64 pid() const { return process.processId(); }
    // Asks about the pid and not about QProcess's own state, which changes only once QProcess has
    // handled the end of its child.
    bool running() const { return processRunning(pid()); }

    QProcess process;
};

TEST(FakeDaemonStop, AnIdleDaemonEndsTheProcessProvenToBeIt) {
    NamedProcess daemonProcess;
    ASSERT_TRUE(daemonProcess.running());
    // What the daemon says of itself is not asked: it could name any process.
    NamedProcess named;
    // The fake is idle, since job 2 is gone, and names a process other than the one passed to the
    // stop. The checks below can thus tell which of the two pids was acted on.
    const FakeDaemon daemon(jobNotFound, named.pid());

    EXPECT_TRUE(stopOurDaemonWhenIdle(daemon.client(), daemonProcess.pid()));
    // Nothing waits between the call and this check, so the process must already be gone when the
    // call returns.
    EXPECT_FALSE(daemonProcess.running());
    EXPECT_TRUE(named.running());
    for (const RecordedRequest& request : daemon.server.requests())
        EXPECT_NE(request.target, "/core/pid");
}

TEST(FakeDaemonStop, ADaemonWhoseIdleTestFailsIsLeftAlone) {
    for (const FailureCase& c : failures) {
        SCOPED_TRACE(c.name);
        NamedProcess daemonProcess;
        // Here the pid the fake names and the proven one are the same, so the process survives
        // only if neither is acted on.
        const FakeDaemon daemon(c.job2Status, daemonProcess.pid());
        EXPECT_THROW(stopOurDaemonWhenIdle(daemon.client(), daemonProcess.pid()), AppError);
        EXPECT_TRUE(daemonProcess.running());
    }
}

TEST(CallTimeLimits, AListenerThatNeverAnswersEndsTheCallWithTheSpanishCause) {
    const SilentListener listener;
    ASSERT_GT(listener.port(), 0);
    TRcloneRC client(listener.port());
    // job/list falls under the first limit, so the message must say 0.2 seconds; 0.4 would mean
    // that the second one was used. The text is compared whole, with its line break.
    client.setTimeLimits({200ms, 400ms});
    EXPECT_THAT([&] { client.rc(QStringLiteral("job/list"), QStringLiteral("{}")); },
                Throws<SocketError>(AllOf(
                    Field("code", &SocketError::code, 10060),
                    Property("what", &SocketError::what,
                             StrEq("Socket Error # 10060\r\nEl servicio no ha respondido en 0.2 "
                                   "segundos.")))));
}

TEST(CallTimeLimits, CallsThatGoOnToTheAccountGetTheLongerLimit) {
    // No port is given because nothing is sent: limitFor only tells which of the two limits a
    // method gets.
    TRcloneRC client;
    client.setTimeLimits({10s, 60s});
    const struct {
        const char* method;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"config/password", 60s}, {"operations/list", 60s}, {"job/list", 10s},
        {"job/status", 10s},      {"core/stats", 10s},      {"rc/noop", 10s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(client.limitFor(QString::fromLatin1(c.method)), c.limit);
    }
}

TEST(CallTimeLimits, ACallGivenItsOwnLimitKeepsToThatLimit) {
    const SilentListener listener;
    TRcloneRC client(listener.port());
    client.setTimeLimits({10s, 60s});
    // By the limits set above rc/noop would get 10 seconds. The 0.3 in the message proves that the
    // call's own limit was the one applied.
    EXPECT_THAT([&] { client.rcWithin(300ms, QStringLiteral("rc/noop"), QStringLiteral("{}")); },
                ThrowsMessage<SocketError>(HasSubstr("no ha respondido en 0.3 segundos")));
}

// The listener taken as proven ours, as the system's tables prove a real daemon: the fakes run
// in this process, which holds their sockets.
PortHolder provenOurs() {
    // waitForDaemon hands this pid back once the daemon has answered.
    return {PortHolder::OurDaemon, ::getpid()};
}

TEST(DaemonStartWait, KeepsItsBoundAgainstAListenerThatNeverAnswers) {
    const SilentListener listener;
    TRcloneRC client(listener.port());
    client.setTimeLimits({10min, 10min}); // one call alone could outlast the bound many times
    // A steady clock, so that a change of the system time cannot bend the measurement.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(waitForDaemon(client, 2s, provenOurs), DaemonUnavailableError);
    // One second of slack over the bound of 2 seconds. With its own limit of 10 minutes, a single
    // attempt that ignored the bound would go far beyond this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s)
        << "each attempt keeps to what is left of the bound";
}

TEST(DaemonStartWait, AnAnsweringDaemonIsReturnedAndAPortItCouldNotTakeEndsTheWait) {
    LoopbackHttpServer daemon([](const RecordedRequest&) { return ok("{}\n"); });
    TRcloneRC client(daemon.port());
    EXPECT_EQ(waitForDaemon(client, 10s, provenOurs), ::getpid());
    // The same listener would still answer, so it is the holder of the port and not silence that
    // ends the wait. The bound of 10 minutes makes a wait that goes on plain to see.
    EXPECT_THROW(waitForDaemon(client, 10min, [] { return PortHolder{PortHolder::Someone}; }),
                 DaemonPortTakenError);
}

TEST(DaemonStartWait, TheDaemonsLogTellsWhenItsPortWasTaken) {
    const QByteArray taken = "2026/12/18 03:37:10 Failed to start remote control: start server "
                             "failed: listen tcp 127.0.0.1:35303: bind: address already in use\n";
    EXPECT_TRUE(logSaysPortTaken(taken, 35303));
    // 3530 is the beginning of 35303, so a plain search for the digits would match; the port has
    // to be compared whole.
    EXPECT_FALSE(logSaysPortTaken(taken, 3530)) << "another port's failure";
    // The right port alone is not enough either: this line names it but reports no failure.
    EXPECT_FALSE(logSaysPortTaken("2026/12/18 03:37:10 NOTICE: Serving remote control on "
                                  "http://127.0.0.1:35303/\n",
                                  35303));
}

// Every call, not only the first, is written only once the connection is proven accepted by
// the daemon's own process: whoever took the port after it gets nothing, not even the login.
TEST(DaemonProof, ACallIsWrittenOnlyToTheDaemonsOwnProcess) {
    LoopbackHttpServer listener([](const RecordedRequest&) { return ok("{}\n"); });
    TRcloneRC client(listener.port());
    client.setCredentials({QStringLiteral("quorvane"), QStringLiteral("secreto")});
    client.setDaemonProcess(::getpid()); // the listener's socket is this process's
    EXPECT_EQ(client.rc(QStringLiteral("rc/noop"), QStringLiteral("{}")).trimmed(),
              QStringLiteral("{}"));
    // The baseline for the last count: one proven call, one request.
    ASSERT_EQ(listener.requests().size(), 1u);

    QProcess other; // a process of our own user that does not hold the socket
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    // The socket still belongs to this process while the client now expects another one, so from
    // here on no call can be proven.
    client.setDaemonProcess(other.processId());
    // The body carries a password, so the proof has to fail before anything is written, not after
    // the reply.
    EXPECT_THROW(client.rcVerbatim(QStringLiteral("config/password"),
                                   QStringLiteral("{\"pass\":\"clave\"}")),
                 UnprovenDaemonError);
    // Here the failed proof is not thrown on but becomes the answer Gone, so a caller can treat it
    // like a daemon that has ended.
    EXPECT_EQ(checkRunDaemon(client, other.processId()), RunDaemon::Gone)
        << "a call that cannot be proven is a lost daemon";
    // Neither the password call nor the check above reached the listener.
    EXPECT_EQ(listener.requests().size(), 1u) << "nothing more was written";
    other.kill();
    other.waitForFinished();
}

// What the tables say, judged: a socket of another user, one shared by two processes, or one
// not held by a daemon of ours is someone else's, whatever else holds.
TEST(DaemonPort, OnlyListenersOfOurUserHeldByOneDaemonOfOursAreOurDaemon) {
    const uid_t us = ::geteuid();
    const ProcessId daemon = 100, other = 200;
    // Socket inodes and the processes that hold them. Inode 5 is a second socket of the same
    // daemon, 2 is shared, and 4 has no holder that can be seen.
    const std::map<std::uint64_t, std::vector<ProcessId>> holders = {
        {1, {daemon}}, {2, {daemon, other}}, {3, {other}}, {4, {}}, {5, {daemon}}};
    // at() throws for an inode that is not in the map, so a mistyped case fails instead of reading
    // as a socket without a holder.
    const auto holdersOf = [&](std::uint64_t inode) { return holders.at(inode); };
    // 300 also counts as a daemon of ours; it is needed for the check with two daemons after the
    // loop.
    const auto isOurDaemon = [&](ProcessId pid) { return pid == daemon || pid == 300; };
    const struct {
        const char* name;
        std::vector<PortListener> listeners;
        PortHolder::Kind expected;
    } cases[] = {
        {"nobody", {}, PortHolder::Nobody},
        {"our daemon's socket", {{us, 1}}, PortHolder::OurDaemon},
        {"both tables, one daemon", {{us, 1}, {us, 5}}, PortHolder::OurDaemon},
        {"another user's socket our daemon holds", {{us + 1, 1}}, PortHolder::Someone},
        {"a socket shared with another process", {{us, 2}}, PortHolder::Someone},
        {"a socket of another process", {{us, 3}}, PortHolder::Someone},
        {"a socket nobody of ours holds", {{us, 4}}, PortHolder::Someone},
        {"ours beside another user's", {{us, 1}, {us + 1, 5}}, PortHolder::Someone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PortHolder holder = judgeListeners(c.listeners, holdersOf, isOurDaemon);
        EXPECT_EQ(holder.kind, c.expected);
        // The pid is compared only for our daemon; the other kinds name no process to compare
        // with.
        if (c.expected == PortHolder::OurDaemon) {
            EXPECT_EQ(holder.daemon, daemon);
        }
    }
    // Two listeners held by two different daemons of ours prove neither.
    const auto twoDaemons = [](std::uint64_t inode) {
        // Inode 1 gives 100 and inode 6 gives 300. Both pass isOurDaemon and both sockets are our
        // user's, so only the difference between the two pids can turn the verdict to Someone.
        return std::vector<ProcessId>{inode == 1 ? ProcessId(100) : ProcessId(300)};
    };
    EXPECT_EQ(judgeListeners({{us, 1}, {us, 6}}, twoDaemons, isOurDaemon).kind,
              PortHolder::Someone);
}

TEST(DaemonStartWait, RefusedCredentialsEndTheWaitAtOnce) {
    LoopbackHttpServer daemon([](const RecordedRequest&) {
        return LoopbackHttpServer::reply(401, "Unauthorized", "Unauthorized\n");
    });
    TRcloneRC client(daemon.port());
    // A refusal will not change by asking again, so the wait must not use up its 10 minutes. The
    // word in the message tells this cause from the others that throw the same type.
    EXPECT_THAT([&] { waitForDaemon(client, 10min, provenOurs); },
                ThrowsMessage<DaemonUnavailableError>(HasSubstr("credenciales")));
}

TEST(DaemonStartWait, NothingIsSentToAListenerNotProvenOurs) {
    // This listener would answer any call correctly, so only the lack of proof can keep the client
    // from sending.
    LoopbackHttpServer anyone([](const RecordedRequest&) { return ok("{}\n"); });
    TRcloneRC client(anyone.port());
    EXPECT_THAT(
        [&] { waitForDaemon(client, 10min, [] { return PortHolder{PortHolder::Someone}; }); },
        ThrowsMessage<DaemonUnavailableError>(HasSubstr("lo ocupa otro programa")));
    // Not listening yet, as far as the tables tell: the wait ends at its bound unanswered.
    EXPECT_THROW(waitForDaemon(client, 300ms, [] { return PortHolder{PortHolder::Nobody}; }),
                 DaemonUnavailableError);
    // Covers both waits above, the one refused at once and the one that ran to its bound.
    EXPECT_TRUE(anyone.requests().empty());
}

// Real listeners, told apart by the system's tables alone: nothing is sent to any of them.
TEST(DaemonPort, OnlyAnRcdOfOurSettingsFileUnderOurUserIsOurDaemon) {
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("Quorvane.conf"));
    // Creates an empty settings file; the temporary QFile closes it at the end of the statement.
    QFile(settings).open(QIODevice::WriteOnly);
    const QString other = folder.filePath(QStringLiteral("otro/Quorvane.conf"));
    QDir().mkpath(folder.filePath(QStringLiteral("otro")));

    RcloneDaemonOptions ourOptions;
    ourOptions.configPath = settings;
    RcloneDaemon ours(ourOptions);
    // The table below needs the ports of both daemons, so the test ends here if one of them does
    // not start.
    ASSERT_NO_THROW(ours.start());
    RcloneDaemonOptions otherOptions;
    otherOptions.configPath = other;
    RcloneDaemon anotherFolders(otherOptions);
    ASSERT_NO_THROW(anotherFolders.start());
    const SilentListener silent;
    LoopbackHttpServer anyCredentials([](const RecordedRequest&) { return ok("{}\n"); });
    // Picked after the other listeners are up, so it cannot be one of their ports.
    const int freePort = *pickFreeDaemonPort();

    const struct {
        const char* name;
        int port;
        PortHolder::Kind expected;
    } cases[] = {
        {"nobody", freePort, PortHolder::Nobody},
        {"our daemon", ours.port(), PortHolder::OurDaemon},
        {"a daemon of another folder's Quorvane.conf", anotherFolders.port(), PortHolder::Someone},
        {"a listener that never answers", silent.port(), PortHolder::Someone},
        {"a program that answers anything", anyCredentials.port(), PortHolder::Someone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same settings path is passed for every port; it is what separates our daemon from
        // the one started with the other folder's file.
        const PortHolder holder = portHolder(c.port, settings);
        EXPECT_EQ(holder.kind, c.expected);
        if (c.expected == PortHolder::OurDaemon) {
            // The pid found through the system's tables must be that of the process started above.
            EXPECT_EQ(holder.daemon, ours.pid());
        }
    }
    // This program would have answered a probe, so an empty list shows that the verdict came
    // without one.
    EXPECT_TRUE(anyCredentials.requests().empty());
}

TEST(DaemonPort, TheKernelTablesListenersOfALoopbackPort) {
    // Lines as Linux writes them: 127.0.0.1:5572 and *:5572 listening (0A), a connection to
    // 5572 (01), another address and another port listening.
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:15C4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4242 1 0000000000000000 100 0 0 10 0\n"
        "   1: 00000000:15C4 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "       0 4343 1 0000000000000000 100 0 0 10 0\n"
        "   2: 0100007F:15C4 0100007F:A000 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 4444 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0200007F:15C4 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001 "
        "       0 4545 1 0000000000000000 100 0 0 10 0\n"
        "   4: 0100007F:15C5 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001 "
        "       0 4646 1 0000000000000000 100 0 0 10 0\n";
    const std::vector<PortListener> v4 = parseLoopbackListeners(tcp, 5572);
    ASSERT_EQ(v4.size(), 2u);
    EXPECT_EQ(v4[0].uid, 1000u);
    EXPECT_EQ(v4[0].inode, 4242u);
    // A listener on all addresses counts too, since it takes loopback connections, even when it
    // belongs to another user. The parser only reports the owner; judgeListeners decides what it
    // means.
    EXPECT_EQ(v4[1].uid, 0u);
    EXPECT_EQ(v4[1].inode, 4343u);

    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:15C4 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1002        0 4747 1 0000000000000000 100 0 0 "
        "10 0\n"
        "   1: 00000000000000000000000001000000:15C4 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1003        0 4848 1 0000000000000000 100 0 0 "
        "10 0\n";
    // The first row listens on `::`, and such a socket can also take IPv4 connections, so it has
    // to be reported for 127.0.0.1.
    const std::vector<PortListener> v6 = parseLoopbackListeners(tcp6, 5572);
    ASSERT_EQ(v6.size(), 1u) << "::1 does not take connections to 127.0.0.1";
    EXPECT_EQ(v6[0].uid, 1002u);
    // Text without a readable listener gives an empty list and not an error, whether it is empty
    // or malformed.
    EXPECT_TRUE(parseLoopbackListeners("", 5572).empty());
    EXPECT_TRUE(parseLoopbackListeners("header\ngarbage line\n", 5572).empty());
}

// The kernel names the server's end of a connection: our user's, held by this process once
// accepted; none for a connection that does not exist.
TEST(DaemonPort, TheKernelTellsTheAcceptedEndOfAConnection) {
    LoopbackHttpServer listener([](const RecordedRequest&) { return ok("{}\n"); });
    // A plain socket instead of the client, because the test needs to know the local port of the
    // connection.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(listener.port()));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    // Overwrites the server's address with the client's own end, whose port the kernel chose
    // during connect. size goes in as the room available and comes out as the length used.
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int clientPort = ntohs(address.sin_port);

    std::optional<PortListener> end;
    // connect can return before the server has accepted, and until then the kernel shows inode 0
    // for the server's end. The condition therefore repeats until the inode is there, and leaves
    // the last result in end for the checks below.
    ASSERT_TRUE(waitUntil(
        [&] { return (end = acceptedEnd(listener.port(), clientPort)) && end->inode != 0; }, 5000));
    EXPECT_EQ(end->uid, ::geteuid());
    EXPECT_TRUE(processHoldsSocket(::getpid(), end->inode));
    EXPECT_TRUE(acceptedByProcess(::getpid(), listener.port(), clientPort,
                                  std::chrono::steady_clock::now()));
    // The neighbouring port stands for a connection that was never made. After 65535 there is no
    // next port, so 1024 is used instead.
    EXPECT_FALSE(acceptedEnd(listener.port(), clientPort == 65535 ? 1024 : clientPort + 1))
        << "no such connection";
    ::close(client);
}

TEST(DaemonPort, KeptPortReadsAsTheDefaultWhenItIsNotAPort) {
    // Accepted ports run from 1024 to 65535. Anything outside gives the default and is not moved
    // to the nearest limit: 65536 does not become 65535, and 22 does not become 1024. The number
    // with 14 digits does not even fit an int and must end the same way.
    const struct {
        const char* name;
        QByteArray text;
        int expected;
    } cases[] = {
        {"a port", "40123\n", 40123},
        {"blanks around it", "  40123  \n", 40123},
        {"empty", "", defaultDaemonPort},
        {"garbage", "puerto\n", defaultDaemonPort},
        {"zero", "0", defaultDaemonPort},
        {"negative", "-5", defaultDaemonPort},
        {"too large", "65536", defaultDaemonPort},
        {"too large for an int", "99999999999999", defaultDaemonPort},
        {"the highest port", "65535", 65535},
        {"a port kept for the system", "22", defaultDaemonPort},
        {"the lowest port a user may take", "1024", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseKeptPort(c.text), c.expected);
    }
}

TEST(DaemonPort, APortHeldBySomeoneElseIsReplacedByAKeptFreeOne) {
    QTemporaryDir folder;
    // The final slash is part of the value, since the file name is appended directly.
    const QString programFolder = folder.path() + u'/';
    const QString settings = programFolder + QStringLiteral("Quorvane.conf");
    LoopbackHttpServer anyone([](const RecordedRequest&) { return ok("{}\n"); });
    // Sets up a kept port that has since been taken: the number is on file, but another program is
    // listening there.
    ASSERT_TRUE(keepPort(programFolder, anyone.port()));

    const int chosen = chooseDaemonPort(programFolder, settings).port;
    EXPECT_NE(chosen, anyone.port());
    // The replacement is written back, so the next start finds the same port.
    EXPECT_EQ(loadKeptPort(programFolder), chosen);
    // Qt keeps the rights of each class in one hexadecimal digit, with group and others in the
    // last two. The mask 0x0077 thus requires that neither has any right to the file.
    EXPECT_EQ(QFile(keptPortPath(programFolder)).permissions() & 0x0077, 0);
    // The port was found to be taken without sending its holder anything.
    EXPECT_TRUE(anyone.requests().empty());

    // A free kept port stays as it is.
    EXPECT_EQ(chooseDaemonPort(programFolder, settings).port, chosen);
}

TEST(OurDaemonCommandLine, OnlyAnRcdOfOurSettingsFileIsOurs) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Quorvane"));
    const QString otherFolder = home.filePath(QStringLiteral("otro usuario"));
    // Only the folders are made, never Quorvane.conf itself. The comparison must therefore resolve
    // dots and links through the folder and cannot depend on the file being there.
    QDir().mkpath(folder);
    QDir().mkpath(otherFolder);
    ASSERT_TRUE(QFile::link(folder, home.filePath(QStringLiteral("enlace"))));
    const QString settings = folder + QStringLiteral("/Quorvane.conf");
    // Three things must hold together: the program is rclone, its command is rcd, and its config
    // option leads to our settings file. Several of the refused cases break just one of them, as
    // the mount does with the command and vim with the program. A relative path is refused because
    // what it means depends on the folder the process runs in.
    const struct {
        const char* name;
        QStringList arguments;
        bool ours;
    } cases[] = {
        {"our daemon", {folder + "/rclone", "rcd", "--config", settings, "--log-file", "x"}, true},
        {"config joined to its option", {"/usr/bin/rclone", "rcd", "--config=" + settings}, true},
        {"same file spelt with dots",
         {"rclone", "rcd", "--config", folder + "/./Quorvane.conf"},
         true},
        {"same folder through a link",
         {"rclone", "rcd", "--config", home.filePath(QStringLiteral("enlace/Quorvane.conf"))},
         true},
        {"another folder's Quorvane.conf",
         {"rclone", "rcd", "--config", otherFolder + "/Quorvane.conf"},
         false},
        {"a relative path of the same name", {"rclone", "rcd", "--config", "Quorvane.conf"}, false},
        {"a user's webdav server", {"/usr/bin/rclone", "serve", "webdav", "/data"}, false},
        {"a user's rcd of another config",
         {"/usr/bin/rclone", "rcd", "--config", home.filePath(QStringLiteral("rclone.conf"))},
         false},
        {"a mount with our config", {"rclone", "mount", "--config", settings, "Q:", "/mnt"}, false},
        {"another program with our config", {"/usr/bin/vim", "rcd", "--config", settings}, false},
        {"config option without a file", {"rclone", "rcd", "--config"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOurDaemonCommandLine(c.arguments, settings), c.ours);
    }
}

} // namespace
