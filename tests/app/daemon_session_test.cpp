// The window's typed calls to the daemon: each reaches the method it stands for with its body, and
// what the daemon answers comes back typed.
#include "app/daemon_session.h"

#include "support/http_test_server.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::Throws;

namespace {

// Puts a loopback HTTP server in the daemon's place and drives a DaemonSession against it through
// a real TRcloneRC client. The server gives back whatever the fixture's `answer` holds when a
// request arrives, so a test sets that field first, makes the call, and then looks at the recorded
// requests, the typed result or the exception. The bandwidth test also passes in its own times, so
// the timetable is followed without waiting for a clock.
QByteArray ok(const QByteArray& body) {
    return LoopbackHttpServer::reply(200, "OK", body, "text/plain; charset=utf-8");
}

class DaemonSessionTest : public ::testing::Test {
  protected:
    // The handler reads `answer` at each request, not when the server is built, which lets a test
    // change the reply between two calls. The order of the members matters: the client needs the
    // port of a server that already exists, and the session needs the client.
    LoopbackHttpServer daemon{[this](const RecordedRequest&) { return answer; }};
    TRcloneRC client{daemon.port()};
    DaemonSession session{client};
    QByteArray answer = ok("{}\n");
};

TEST_F(DaemonSessionTest, EachCallReachesItsMethodWithItsBody) {
    // Bodies are compared byte for byte, so key order and escaping are part of what is checked.
    // The password a\b"c, for example, has to travel as a\\b\"c inside its JSON string.
    const struct {
        const char* name;
        std::function<void(const DaemonSession&)> call;
        QByteArray target;
        QByteArray body;
    } cases[] = {
        {"reset statistics", [](const DaemonSession& s) { s.resetStatistics(); },
         "/core/stats-reset", "{}"},
        {"stop a job", [](const DaemonSession& s) { s.stopJob(12); }, "/job/stop",
         "{\"jobid\":12}"},
        {"bandwidth", [](const DaemonSession& s) { s.setBandwidth(QStringLiteral("512k")); },
         "/core/bwlimit", "{\"rate\":\"512k\"}"},
        {"forget the account", [](const DaemonSession& s) { s.forgetAccount(); }, "/fscache/clear",
         "{}"},
        {"password, sent as built",
         [](const DaemonSession& s) { s.setAccountPassword(QStringLiteral("a\\b\"c")); },
         "/config/password", "{\"name\":\"Quorvane\",\"parameters\":{\"pass\":\"a\\\\b\\\"c\"}}"},
        {"the account's top", [](const DaemonSession& s) { s.listAccountTop(); },
         "/operations/list", "{\"fs\":\"Quorvane:\",\"remote\":\"\"}"},
        {"a folder's folders",
         [](const DaemonSession& s) { s.folderNames(QStringLiteral("PC 1/\"v\"")); },
         "/operations/list",
         "{\"fs\":\"Quorvane:\",\"remote\":\"PC 1/\\\"v\\\"\",\"_filter\":{\"ExcludeRule\":[]}}"},
        {"the files below a folder",
         [](const DaemonSession& s) { s.folderTotals(QStringLiteral("PC1/v")); },
         "/operations/list",
         "{\"fs\":\"Quorvane:\",\"remote\":\"PC1/v\",\"opt\":{\"recurse\":true,\"filesOnly\":true},"
         "\"_filter\":{\"ExcludeRule\":[]}}"},
        {"a folder deleted",
         [](const DaemonSession& s) { s.purgeFolder(QStringLiteral("PC1/.versiones/x")); },
         "/operations/purge", "{\"fs\":\"Quorvane:\",\"remote\":\"PC1/.versiones/x\"}"},
        {"a copy, sent as built",
         [](const DaemonSession& s) { s.startCopy(QStringLiteral("{\"srcFs\":\"/a\\\\b\"}")); },
         "/sync/copy", "{\"srcFs\":\"/a\\\\b\"}"},
    };
    // One reply serves every row: starting a copy needs a `jobid`, and the listings need a `list`,
    // here empty.
    answer = ok("{\"jobid\":3,\"list\":[]}\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests pile up over the whole loop, so each row is measured against the count before
        // its own call.
        const std::size_t before = daemon.requests().size();
        c.call(session);
        const std::vector<RecordedRequest> requests = daemon.requests();
        // Exactly one more request: a call that sent nothing would otherwise be compared with the
        // previous row's request, and an extra one would go unnoticed.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.target);
        EXPECT_EQ(requests.back().body, c.body);
    }
}

TEST_F(DaemonSessionTest, ACopyGivesItsJobAndTheStatisticsAreRead) {
    // The job number comes back both as a number and as text, whatever white space surrounds it in
    // the reply.
    answer = ok("{\n\t\"jobid\": 41\n}\n");
    const StartedJob job = session.startCopy(QStringLiteral("{}"));
    EXPECT_EQ(job.id, 41);
    EXPECT_EQ(job.idText, QStringLiteral("41"));

    // A stored statistics reply is served as it is, and the figures expected below are the ones it
    // holds.
    QFile reply(QStringLiteral(QUORVANE_FIXTURES "/stats/core-stats-after-error.json"));
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    answer = ok(reply.readAll());
    const TStats stats = session.statistics();
    EXPECT_EQ(stats.bytes, 36327430);
    EXPECT_EQ(stats.transfers, 1);
    EXPECT_EQ(stats.lastError, QStringLiteral("directory not found"));
    EXPECT_EQ(stats.transferring.size(), 3);
}

TEST_F(DaemonSessionTest, RefusalsReachTheCaller) {
    // An error status from the daemon becomes a ProtocolError in the caller.
    answer = LoopbackHttpServer::reply(500, "Internal Server Error",
                                       "{\"error\":\"bad bwlimit: bad suffix 's'\"}");
    EXPECT_THAT([&] { session.setBandwidth(QStringLiteral("bogus")); }, Throws<ProtocolError>());
    // A reply with status 200 is not enough for a copy: without a `jobid` there would be no job to
    // follow, so startCopy throws.
    answer = ok("{\"other\":1}");
    EXPECT_THAT([&] { session.startCopy(QStringLiteral("{}")); }, Throws<AppError>());
}

TEST_F(DaemonSessionTest, TheTimetableGivesEachEntrysRateWhenItStartsAndARefusalIsToldOnce) {
    // Gathers the bodies of all requests so far, in the order they were sent, so that one
    // comparison shows both the rates and the absence of extra calls.
    const auto bodies = [this] {
        std::vector<QByteArray> sent;
        for (const RecordedRequest& request : daemon.requests())
            sent.push_back(request.body);
        return sent;
    };
    const QDate day(2026, 12, 17);
    const QString timetable = QStringLiteral("08:00,512k 19:00,off");
    // At 07:00 neither entry of the day has started, so the 19:00 entry still rules and "off" is
    // sent. At 07:59 nothing changes, at 08:00 "512k" is sent, and at 12:00 the same entry still
    // holds. Four calls thus make two requests, and each returns a null string because there is
    // nothing to tell.
    EXPECT_TRUE(session.applyBandwidth(timetable, QDateTime(day, QTime(7, 0))).isNull());
    EXPECT_TRUE(session.followBandwidthTimetable(QDateTime(day, QTime(7, 59))).isNull());
    EXPECT_TRUE(session.followBandwidthTimetable(QDateTime(day, QTime(8, 0))).isNull());
    EXPECT_TRUE(session.followBandwidthTimetable(QDateTime(day, QTime(12, 0))).isNull());
    EXPECT_EQ(bodies(), (std::vector<QByteArray>{"{\"rate\":\"off\"}", "{\"rate\":\"512k\"}"}))
        << "the rate before eight is the evening's; one call when the morning's starts";
    // What is remembered is the whole timetable as given, not the single rate in force.
    EXPECT_EQ(session.appliedBandwidth(), timetable);

    answer = LoopbackHttpServer::reply(500, "Internal Server Error",
                                       "{\"error\":\"bad bwlimit: bad suffix 's'\"}");
    // Unlike setBandwidth, applyBandwidth does not throw on a refusal: it returns a text that
    // includes the daemon's reason.
    const QString refused =
        session.applyBandwidth(QStringLiteral("5s"), QDateTime(day, QTime(12, 0)));
    EXPECT_TRUE(refused.contains(QStringLiteral("bad suffix"))) << refused.toStdString();
    const std::size_t calls = daemon.requests().size();
    // The server would still refuse, so the null result and the unchanged count together show that
    // no new attempt was made.
    EXPECT_TRUE(session.followBandwidthTimetable(QDateTime(day, QTime(12, 1))).isNull());
    EXPECT_EQ(daemon.requests().size(), calls) << "a refused rate is not sent again at every tick";
}

// A missing folder has no folders and no files; any other refusal reaches the caller.
TEST_F(DaemonSessionTest, AFolderTheAccountLacksIsEmpty) {
    // The listing mixes a folder and a file on purpose. folderNames has to keep only the folder,
    // and folderTotals only the file: counting the folder too would give 2 files, and its size of
    // -1 would turn the 3 bytes into 2.
    answer = ok("{\"list\":[{\"Path\":\"PC1/v/2026-12-01_100000\",\"Name\":\"2026-12-01_100000\","
                "\"Size\":-1,\"IsDir\":true},{\"Path\":\"PC1/v/a.txt\",\"Name\":\"a.txt\","
                "\"Size\":3,\"IsDir\":false}]}\n");
    EXPECT_EQ(session.folderNames(QStringLiteral("PC1/v")), QStringList{"2026-12-01_100000"});
    EXPECT_EQ(session.folderTotals(QStringLiteral("PC1/v")).files, 1);
    EXPECT_EQ(session.folderTotals(QStringLiteral("PC1/v")).bytes, 3);
    answer = LoopbackHttpServer::reply(
        404, "Not Found", "{\"error\":\"error in ListJSON: directory not found\",\"status\":404}");
    EXPECT_TRUE(session.folderNames(QStringLiteral("PC1/v")).isEmpty());
    EXPECT_EQ(session.folderTotals(QStringLiteral("PC1/v")).files, 0);
    // A failed connection must not pass for an empty folder, or the caller would take files it
    // could not see for files that do not exist.
    answer =
        LoopbackHttpServer::reply(500, "Internal Server Error", "{\"error\":\"couldn't connect\"}");
    EXPECT_THAT([&] { session.folderNames(QStringLiteral("PC1/v")); }, Throws<ProtocolError>());
    EXPECT_THAT([&] { session.folderTotals(QStringLiteral("PC1/v")); }, Throws<ProtocolError>());
}

} // namespace
