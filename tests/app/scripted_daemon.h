/*
 * Answers rclone's remote-control calls over loopback HTTP from state that the test scripts. Each
 * request reaches answer(), which picks a reply by its path: a copy adds an unfinished job, and
 * later status calls report that job until the test ends or forgets it. The test's setters and
 * answer() share one mutex, so a reply sees a change whole or not at all. Tests connect through
 * client() and afterwards read what was asked from the server's own record.
 */
#pragma once

// A loopback daemon that answers on cue what the real one does only by chance: jobs that end
// when the test says so, refused folders, failed jobs, jobs it forgets, another process id.
#include "rc/rclone_rc.h"
#include "support/http_test_server.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

inline QByteArray scriptedOk(const QByteArray& body) {
    return LoopbackHttpServer::reply(200, "OK", body, "text/plain; charset=utf-8");
}

// A new job is running, yet already marked as a success: ending it only has to set `finished`,
// unless the test wants a failure.
struct FakeJob {
    bool finished = false;
    bool success = true;
    QByteArray error;
};

// A daemon whose jobs end when the test says so. Each "sync/copy" starts a job, unless its
// source names `refusedFolder`.
class ScriptedDaemon {
  public:
    ScriptedDaemon() : server([this](const RecordedRequest& request) { return answer(request); }) {}

    TRcloneRC client() const {
        TRcloneRC rc(server.port());
        rc.setTimeLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
        return rc;
    }
    std::vector<RecordedRequest> requests() const { return server.requests(); }
    std::vector<QByteArray> targets() const {
        std::vector<QByteArray> all;
        for (const RecordedRequest& request : server.requests())
            all.push_back(request.target);
        return all;
    }
    // Targets are compared whole, with their leading slash: "/sync/copy" counts copies,
    // "sync/copy" counts nothing.
    std::size_t count(const QByteArray& target) const {
        const std::vector<QByteArray> all = targets();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), target));
    }
    void endJob(std::int64_t id, bool success = true, const QByteArray& error = {}) {
        const std::lock_guard lock(mutex);
        // Replaces the job's whole state, and an id that no copy has started is added as an ended
        // job. The error goes into the JSON reply unescaped, so it must hold no quotes or
        // backslashes.
        jobs[id] = {true, success, error};
    }
    void endAllJobs() {
        const std::lock_guard lock(mutex);
        // Touches only jobs already started; a copy asked for later runs until it is ended in its
        // turn. A failure set earlier by endJob() stays a failure.
        for (auto& [id, job] : jobs)
            job.finished = true;
    }
    void forgetJob(std::int64_t id) {
        const std::lock_guard lock(mutex);
        // From here on the job is gone from the list and its status is an error. Its id is not
        // given out again, since `lastJob` only grows.
        jobs.erase(id);
    }
    void setPid(qint64 newPid) {
        const std::lock_guard lock(mutex);
        pid = newPid;
    }
    // What "core/stats" answers from now on: the daemon's error count and last error (rclone
    // leaves it out while there is none), and the seconds its figures have run.
    void setStatistics(int errors, const QByteArray& lastError, double elapsedSeconds) {
        const std::lock_guard lock(mutex);
        statistics = "{\"bytes\":0,\"errors\":" + QByteArray::number(errors) +
                     ",\"checks\":0,\"transfers\":0,\"deletes\":0,\"speed\":0,"
                     "\"retryError\":false,\"fatalError\":false,\"elapsedTime\":" +
                     QByteArray::number(elapsedSeconds) +
                     (lastError.isEmpty() ? QByteArray() : ",\"lastError\":\"" + lastError + '"') +
                     "}";
    }

    // Matched as plain text anywhere in the request body, so "/datos/a" also refuses "/datos/ab".
    // Empty refuses nothing.
    QString refusedFolder;

  private:
    QByteArray answer(const RecordedRequest& request) {
        const std::lock_guard lock(mutex);
        if (request.target == "/core/pid")
            return scriptedOk("{\"pid\": " + QByteArray::number(pid) + "}");
        if (request.target == "/sync/copy") {
            if (!refusedFolder.isEmpty() && request.body.contains(refusedFolder.toUtf8()))
                return LoopbackHttpServer::reply(500, "Internal Server Error",
                                                 "{\"error\":\"directory not found\"}");
            // The number rises before it is used: from 40, the first copy is job 41 and the second
            // 42. A refused copy returns earlier and uses up no number.
            jobs[++lastJob] = FakeJob{};
            return scriptedOk("{\"jobid\": " + QByteArray::number(lastJob) + "}");
        }
        if (request.target == "/job/list") {
            QByteArrayList ids;
            // Ended jobs stay listed until they are forgotten; the map gives the ids in rising
            // order.
            for (const auto& [id, job] : jobs)
                ids << QByteArray::number(id);
            return scriptedOk("{\"jobids\": [" + ids.join(",") + "]}");
        }
        if (request.target == "/job/status") {
            // Expects compact JSON, with no space after the colon. Without a match the id becomes
            // 0, which gets the "job not found" reply unless the test added a job 0.
            const QRegularExpression idPattern(QStringLiteral("\"jobid\":(\\d+)"));
            const std::int64_t id =
                idPattern.match(QString::fromUtf8(request.body)).captured(1).toLongLong();
            // Looked up with find(), as indexing the map would create the very job that is being
            // asked about.
            const auto job = jobs.find(id);
            if (job == jobs.end())
                return LoopbackHttpServer::reply(500, "Internal Server Error",
                                                 "{\"error\":\"job not found\"}");
            return scriptedOk(
                "{\"id\":" + QByteArray::number(id) +
                ",\"finished\":" + (job->second.finished ? "true" : "false") + ",\"success\":" +
                (job->second.success ? "true" : "false") + ",\"error\":\"" + job->second.error +
                "\",\"startTime\":\"2026-12-17T10:00:00Z\",\"endTime\":\"2026-12-17T10:00:05Z\","
                "\"duration\":5,\"output\":{}}");
        }
        if (request.target == "/core/stats")
            return scriptedOk(statistics);
        // Any other call succeeds with an empty object, so a client can make calls the script has
        // no answer for.
        return scriptedOk("{}");
    }

    mutable std::mutex mutex;
    std::map<std::int64_t, FakeJob> jobs;
    std::int64_t lastJob = 40;
    qint64 pid = 4242;
    QByteArray statistics = "{\"bytes\":0,\"errors\":0,\"checks\":0,\"transfers\":0,\"speed\":0}";
    // Declared last: it is built once the state its handler reads exists, and it is destroyed
    // before that state.
    LoopbackHttpServer server;
};
