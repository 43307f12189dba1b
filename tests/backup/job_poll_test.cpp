// The monitor asks only about its own jobs, against a daemon that lists many more.
#include "backup/job_poll.h"

#include "backup/run_report.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

namespace {

// The first arg call fills %1 and %2 together, and the second fills %3, the lowest marker still
// there. An unfinished job gets an empty endTime but still says success, so `finished` is what
// tells the two apart.
QByteArray jobStatus(int id, bool finished) {
    return QStringLiteral("{\"duration\":1.5,\"endTime\":\"%1\",\"error\":\"\",\"finished\":%2,"
                          "\"id\":%3,\"output\":{},\"startTime\":\"2026-12-15T03:39:06Z\","
                          "\"success\":true}")
        .arg(finished ? QStringLiteral("2026-12-15T03:39:07Z") : QString(),
             finished ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(id)
        .toUtf8();
}

// job/list names the monitor's own calls too; job 9 has expired, 7 runs, 8 has finished.
QByteArray fakeDaemon(const RecordedRequest& request) {
    if (request.target == "/job/list")
        return LoopbackHttpServer::reply(200, "OK", "{\n\t\"jobids\": [1, 2, 7, 3, 8, 9, 4]\n}\n");
    // Bodies are compared byte for byte, so the client has to send compact JSON with nothing but
    // the job id.
    if (request.body == "{\"jobid\":7}")
        return LoopbackHttpServer::reply(200, "OK", jobStatus(7, false));
    if (request.body == "{\"jobid\":8}")
        return LoopbackHttpServer::reply(200, "OK", jobStatus(8, true));
    // Every other request ends here, job 9 as well as an id that should not have been asked about;
    // the list of requests in the test tells those apart.
    return LoopbackHttpServer::reply(
        500, "Internal Server Error",
        "{\"error\":\"job not found\",\"input\":{\"jobid\":9},\"path\":\"job/status\","
        "\"status\":500}");
}

TEST(PollOwnJobs, AsksOnlyAboutOwnListedJobsAndGivesTheResultOfFinishedOnes) {
    LoopbackHttpServer daemon(fakeDaemon);
    TRcloneRC client(daemon.port());
    // 7, 8 and 9 are in the daemon's list and 42 is not. So 42 is dropped without a status call, 9
    // is dropped after its 500, and 7 and 8 remain, of which 8 has finished.
    std::set<std::int64_t> own{7, 8, 9, 42};
    const JobPoll poll = pollOwnJobs(client, own);

    // Target and body are joined so one comparison covers which calls were made, their order and
    // that there were no others.
    std::vector<QByteArray> asked;
    for (const RecordedRequest& request : daemon.requests())
        asked.push_back(request.target + ' ' + request.body);
    EXPECT_EQ(asked,
              (std::vector<QByteArray>{"/job/list {}", "/job/status {\"jobid\":7}",
                                       "/job/status {\"jobid\":8}", "/job/status {\"jobid\":9}"}));
    EXPECT_EQ(poll.listed, 2) << "the expired job no longer counts";
    EXPECT_EQ(poll.finished, 1);
    // Stops the test before the indexing below if a state is missing.
    ASSERT_EQ(poll.states.size(), 2u);
    EXPECT_EQ(poll.states[0].id, 7);
    EXPECT_FALSE(poll.states[0].finished);
    EXPECT_EQ(poll.states[1].id, 8);
    EXPECT_TRUE(poll.states[1].finished);
    // The set is changed in place by the poll, so the next one starts from the jobs that are left.
    EXPECT_EQ(own, (std::set<std::int64_t>{7, 8})) << "unlisted and expired ids are forgotten";
    EXPECT_TRUE(poll.states[0].result.isEmpty());
    // The status gives 1.5 seconds and the line shows 00:00:01, without the fraction. Empty error
    // and output keep their labels, which leaves the double space and the space at the end.
    EXPECT_EQ(splitReportLines(poll.states[1].result),
              (QStringList{"Inicio: 2026-12-15T03:39:06Z Fin: 2026-12-15T03:39:07Z",
                           "Duracion: 00:00:01 Error:  Salida: "}));
}

TEST(PollOwnJobs, WithNoOwnJobsListedEverythingCountsAsFinished) {
    LoopbackHttpServer daemon(fakeDaemon);
    TRcloneRC client(daemon.port());
    std::set<std::int64_t> own;
    // The list is still fetched, which is the single request counted below; with an empty set no
    // status call follows.
    const JobPoll poll = pollOwnJobs(client, own);
    EXPECT_EQ(poll.listed, 0);
    EXPECT_EQ(poll.finished, 0);
    EXPECT_EQ(daemon.requests().size(), 1u);
}

TEST(PollOwnJobs, AMalformedListOrStatusEndsThePollWithAnError) {
    // The first three cases carry a good status, so the error can come from the list alone. The
    // last has a good list naming job 7, which is needed for the poll to reach the status at all.
    const struct {
        const char* name;
        QByteArray listReply;
        QByteArray statusReply;
    } cases[] = {
        {"list not json", "jobids", jobStatus(7, false)},
        {"list without jobids", "{\"ids\":[7]}", jobStatus(7, false)},
        {"jobids not an array", "{\"jobids\":7}", jobStatus(7, false)},
        {"status without finished", "{\"jobids\":[7]}", "{\"success\":true}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler refers to the current case, and the server is built inside the loop so that
        // it ends before that case does.
        LoopbackHttpServer daemon([&](const RecordedRequest& request) {
            return LoopbackHttpServer::reply(
                200, "OK", request.target == "/job/list" ? c.listReply : c.statusReply);
        });
        TRcloneRC client(daemon.port());
        std::set<std::int64_t> own{7};
        EXPECT_THROW(pollOwnJobs(client, own), AppError);
        // The set must still be whole when the exception leaves, even in the last case, where the
        // list has already been read.
        EXPECT_EQ(own, std::set<std::int64_t>{7}) << "a failed poll forgets nothing";
    }
}

TEST(PollOwnJobs, AFailedJobCarriesItsError) {
    // Both jobs have finished and get nearly the same status: job 5 has an error text with success
    // false, job 6 an empty error with success true.
    LoopbackHttpServer daemon([](const RecordedRequest& request) {
        if (request.target == "/job/list")
            return LoopbackHttpServer::reply(200, "OK", "{\"jobids\":[5,6]}");
        const bool failing = request.body == "{\"jobid\":5}";
        return LoopbackHttpServer::reply(
            200, "OK",
            QStringLiteral("{\"duration\":0.01,\"endTime\":\"e\",\"error\":\"%1\",\"finished\":"
                           "true,\"id\":5,\"output\":{},\"startTime\":\"s\",\"success\":%2}")
                .arg(failing ? QStringLiteral("directory not found") : QString(),
                     failing ? QStringLiteral("false") : QStringLiteral("true"))
                .toUtf8());
    });
    TRcloneRC client(daemon.port());
    std::set<std::int64_t> own{5, 6};
    const JobPoll poll = pollOwnJobs(client, own);
    // The states come in ascending id order, so index 0 is job 5 and index 1 is job 6.
    ASSERT_EQ(poll.states.size(), 2u);
    EXPECT_TRUE(poll.states[0].failed);
    EXPECT_EQ(poll.states[0].error, QStringLiteral("directory not found"));
    EXPECT_FALSE(poll.states[1].failed);
    EXPECT_EQ(poll.states[1].error, QString());
}

} // namespace
