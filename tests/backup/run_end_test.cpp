// The truthful end of a run: lost jobs, the error count, the exit status and the daemon's
// own words when it refuses a call.
#include "backup/run_daemon.h"
#include "backup/run_exit.h"
#include "backup/run_report.h"
#include "devtools/loopback_port.h"
#include "support/http_test_server.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(ReplaceUnfinishedJobs, EveryRemainingPlaceholderFailsAndItsIdIsGiven) {
    // The first job already has its result and the other two still hold a placeholder with their
    // id. The finished lines must come through unchanged.
    QStringList report{"Numero de trabajos: 3",
                       "1.- Haciendo sync/copy de /a",
                       "Inicio: s Fin: e",
                       "Duracion: 00:00:01 Error:  Salida: ",
                       "2.- Haciendo sync/copy de /b",
                       "%jobid:12%",
                       "3.- Haciendo sync/copy de /c",
                       "%jobid:7%"};
    // The carriage return splits the replacement into two lines, so each placeholder becomes two
    // entries and the list grows from eight to ten. The pass must go on correctly after the first
    // insertion to reach job 7.
    const auto ids = replaceUnfinishedJobs(report, QStringLiteral("Inicio: x\rError: perdida"));
    // Ids come back in report order and not sorted, so 12 stands before 7.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{12, 7}));
    EXPECT_EQ(report, (QStringList{"Numero de trabajos: 3", "1.- Haciendo sync/copy de /a",
                                   "Inicio: s Fin: e", "Duracion: 00:00:01 Error:  Salida: ",
                                   "2.- Haciendo sync/copy de /b", "Inicio: x", "Error: perdida",
                                   "3.- Haciendo sync/copy de /c", "Inicio: x", "Error: perdida"}));

    EXPECT_EQ(replaceUnfinishedJobs(report, QStringLiteral("otra")), std::vector<std::int64_t>{})
        << "a second pass finds nothing left";
}

TEST(InterruptedJobResult, SaysTheCopyWasInterruptedWithTheTimesItKnows) {
    // A UTC start keeps the expected text free of the machine's time zone. 75 seconds later is
    // 03:40:22, and the duration reads 00:01:15.
    const QDateTime started(QDate(2026, 12, 15), QTime(3, 39, 7), Qt::UTC);
    const QStringList lines = splitReportLines(interruptedJobResult(started, started.addSecs(75)));
    EXPECT_EQ(lines,
              (QStringList{"Inicio: 2026-12-15T03:39:07.000Z Fin: 2026-12-15T03:40:22.000Z",
                           "Duracion: 00:01:15 Error: " + interruptedCopyError + " Salida: "}));
}

TEST(RunErrorCount, AddsWhatTheDaemonCannotCountAndNeverFewerThanListed) {
    // In each row the expected count is the largest of the first three figures plus the last
    // three. These overlap, so adding them would count one failure twice: "an uncounted failed
    // job" gives max(1, 1, 2) = 2 and not 4. "Everything" gives max(1, 2, 2) + 1 + 1 + 1 = 5.
    const struct {
        const char* name;
        RunErrorFigures figures;
        int expected;
    } cases[] = {
        {"clean run", {}, 0},
        {"daemon counts file errors", {3, 1, 1, 0, 0, 0}, 3},
        {"failed job the daemon did not count", {0, 2, 2, 0, 0, 0}, 2},
        // A folder that does not exist fails its job uncounted; another folder's file error is
        // the daemon's one: two errors listed.
        {"an uncounted failed job beside a counted error", {1, 1, 2, 0, 0, 0}, 2},
        {"refused folder", {0, 0, 0, 1, 0, 0}, 1},
        {"lost jobs on top of earlier errors", {2, 1, 1, 0, 3, 0}, 5},
        {"the run's own problems", {0, 0, 0, 0, 0, 2}, 2},
        {"everything", {1, 2, 2, 1, 1, 1}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runErrorCount(c.figures), c.expected);
    }
}

TEST(ExitStatusOf, JobErrorsComeBeforeAnUndeliveredReport) {
    // A run with errors gives JobErrors whether or not its report went out, so an undelivered
    // report shows in the exit status only when the jobs were clean.
    const struct {
        const char* name;
        int errors;
        bool delivered;
        ExitStatus expected;
    } cases[] = {
        {"clean and delivered", 0, true, ExitStatus::Good},
        {"clean, report kept", 0, false, ExitStatus::ReportNotSent},
        {"errors, delivered", 2, true, ExitStatus::JobErrors},
        {"errors, report kept", 1, false, ExitStatus::JobErrors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunOutcome outcome;
        outcome.errors = c.errors;
        outcome.reportDelivered = c.delivered;
        EXPECT_EQ(exitStatusOf(outcome), c.expected);
        // good() has to agree with the status: it holds only with no errors and a delivered
        // report.
        EXPECT_EQ(outcome.good(), c.expected == ExitStatus::Good);
    }
}

TEST(DaemonErrorText, PrefersTheDaemonsOwnWords) {
    const struct {
        const char* name;
        // The pointer is to the base class while the object stays a ProtocolError or SocketError,
        // so daemonErrorText can still tell which it was given.
        std::shared_ptr<const AppError> error; // kept whole: the kind of error matters
        // The order of preference is the reply's "error" member and then the HTTP status line,
        // also when the body is not JSON. With no reply there are no words of the daemon, so the
        // socket error's own text is used.
        QString expected;
    } cases[] = {
        {"error member of the reply",
         std::make_shared<ProtocolError>(500, "HTTP/1.0 500 Internal Server Error",
                                         "{\"error\":\"directory not found\",\"status\":500}"),
         QStringLiteral("directory not found")},
        {"reply without an error member",
         std::make_shared<ProtocolError>(500, "HTTP/1.0 500 Internal Server Error",
                                         "{\"status\":500}"),
         QStringLiteral("HTTP/1.0 500 Internal Server Error")},
        {"reply not json",
         std::make_shared<ProtocolError>(404, "HTTP/1.0 404 Not Found", "404 page not found"),
         QStringLiteral("HTTP/1.0 404 Not Found")},
        {"no reply at all",
         std::make_shared<SocketError>(10061, QStringLiteral("Connection refused.")),
         QStringLiteral("Socket Error # 10061\r\nConnection refused.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daemonErrorText(*c.error), c.expected);
    }
}

TEST(CheckRunDaemon, TellsTheSameDaemonFromAReplacedOrGoneOne) {
    // A local server plays the daemon and answers every call with the same pid.
    LoopbackHttpServer daemon([](const RecordedRequest&) {
        return LoopbackHttpServer::reply(200, "OK", "{\n\t\"pid\": 4321\n}\n");
    });
    const TRcloneRC client(daemon.port());
    EXPECT_EQ(askDaemonPid(client), 4321);
    // The pid tells one daemon from another: a different pid on the same port means that the
    // daemon was replaced and the jobs this run started there are not its own.
    EXPECT_EQ(checkRunDaemon(client, 4321), RunDaemon::Same);
    EXPECT_EQ(checkRunDaemon(client, 99), RunDaemon::Replaced);
    EXPECT_EQ(checkRunDaemon(client, 0), RunDaemon::Same) << "an unknown pid cannot differ";

    // The handler is changed while the port stays open, so this is a daemon that accepts the call
    // and closes without a reply. The next check covers the other way to be gone, a port where
    // nothing listens. Both must give Gone and not Replaced, since no other pid was seen.
    daemon.setHandler([](const RecordedRequest&) { return QByteArray(); }); // drops the call
    EXPECT_EQ(checkRunDaemon(client, 4321), RunDaemon::Gone);
    EXPECT_EQ(checkRunDaemon(TRcloneRC(freeLoopbackPort()), 4321), RunDaemon::Gone)
        << "nothing listens any more";
}

} // namespace
