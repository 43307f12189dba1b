// The monitor tick's data part (pollOwnJobs, then "core/stats" read into TStats) against the
// real rclone daemon, started on a free loopback port with credentials and a bandwidth limit
// so its copy jobs keep running. The program folder's own daemon on port 5572 is not touched.
//
//   tick_bench                 requests per tick and tick time with 1, 10 and 50 running jobs
//   tick_bench --soak SECONDS  ticks every 500 ms; every minute the daemon's job-list length,
//                              its memory and ours
//
// Requests are counted by the daemon itself: every call it serves gets the next job id and
// "job/list" lists its own id, so the highest listed id grows by exactly the calls made.

#include "backup/job_poll.h"
#include "backup/launch_request.h"
#include "devtools/process_memory.h"
#include "devtools/rclone_daemon.h"
#include "rc/json_access.h"
#include "stats/stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sourceBytes = 2 * 1000 * 1000;
constexpr int measuredTicks = 30;
constexpr std::chrono::milliseconds tickPeriod{500};

// `rclone rcd` in a temporary folder of its own; its copies share one slow bandwidth limit.
class BenchDaemon {
  public:
    explicit BenchDaemon(const QString& bandwidthLimit)
        : daemon({.configPath = folder.filePath(QStringLiteral("rclone.conf")),
                  .credentials = {QStringLiteral("bench"), QStringLiteral("secret")},
                  .extraArgs = {QStringLiteral("--bwlimit"), bandwidthLimit}}),
          source(folder.filePath(QStringLiteral("source"))),
          smallSource(folder.filePath(QStringLiteral("small"))) {
        writeRandomFile(source + QStringLiteral("/data.bin"), sourceBytes);
        writeRandomFile(smallSource + QStringLiteral("/note.txt"), 100);
        daemon.start();
        client = daemon.client();
    }

    // Starts a copy of `from` into a folder of its own; returns its job id.
    std::int64_t startCopy(const QString& from, int number) const {
        const QString body =
            QStringLiteral("{\"srcFs\":\"%1\",\"dstFs\":\"%2\",\"_async\":true}")
                .arg(from, folder.filePath(QStringLiteral("copies/%1").arg(number)));
        return jsonToInt64(memberValue(parseReply(client.rc(QStringLiteral("sync/copy"), body)),
                                       QStringLiteral("jobid")));
    }

    // The daemon's job list: how many ids, and the highest (the listing call's own).
    std::pair<std::size_t, std::int64_t> jobList() const {
        const auto reply = parseReply(client.rc(QStringLiteral("job/list"), QStringLiteral("{}")));
        std::int64_t highest = 0;
        const auto& ids = memberValue(reply, QStringLiteral("jobids")).items;
        for (const JsonValue& id : ids)
            highest = std::max(highest, jsonToInt64(id));
        return {ids.size(), highest};
    }

    qint64 pid() const { return daemon.pid(); }

    QTemporaryDir folder;
    RcloneDaemon daemon;
    TRcloneRC client;
    QString source;      // one file that takes minutes through the bandwidth limit
    QString smallSource; // one file that passes at once

  private:
    static void writeRandomFile(const QString& path, int size) {
        QDir().mkpath(QFileInfo(path).path());
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(QRandomGenerator::global()->generate());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            throw std::runtime_error("cannot write " + path.toStdString());
    }
};

// A run's report as the launch writes it: header, then a job line and placeholder per job.
QStringList launchReport(const std::set<std::int64_t>& jobs) {
    QStringList report{reportHeader(static_cast<int>(jobs.size()))};
    int ordinal = 0;
    for (const std::int64_t id : jobs) {
        ++ordinal;
        report << jobLine(ordinal, QStringLiteral("/datos/carpeta %1").arg(ordinal))
               << jobPlaceholder(QString::number(id));
    }
    return report;
}

// The tick's requests and parsing, without the widgets.
JobPoll tick(const TRcloneRC& client, std::set<std::int64_t>& own, QStringList& report) {
    JobPoll poll = pollOwnJobs(client, own);
    fillFinishedJobs(report, poll);
    TStats stats;
    stats.parseJSON(client.rc(QStringLiteral("core/stats"), QStringLiteral("{}")));
    return poll;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void measureJobCounts() {
    std::printf("running jobs | own listed | finished | requests/tick (daemon) | 2 + own listed "
                "| tick ms median | p90 | max | job-list length after\n");
    for (const int jobCount : {1, 10, 50}) {
        const BenchDaemon daemon(QStringLiteral("10k"));
        std::set<std::int64_t> own;
        for (int number = 0; number < jobCount; ++number)
            own.insert(daemon.startCopy(daemon.source, number));
        QStringList report = launchReport(own);
        for (int warmUp = 0; warmUp < 3; ++warmUp)
            tick(daemon.client, own, report);

        const std::int64_t before = daemon.jobList().second;
        std::vector<double> times;
        JobPoll last;
        for (int round = 0; round < measuredTicks; ++round) {
            const auto start = Clock::now();
            last = tick(daemon.client, own, report);
            times.push_back(milliseconds(Clock::now() - start));
        }
        const auto [length, after] = daemon.jobList();
        // The second listing call took one id of its own.
        const double requests = static_cast<double>(after - before - 1) / measuredTicks;
        std::printf("%12d | %10d | %8d | %22.2f | %14d | %14.2f | %5.2f | %5.2f | %zu\n", jobCount,
                    last.listed, last.finished, requests, 2 + last.listed, percentile(times, 0.5),
                    percentile(times, 0.9), percentile(times, 1.0), length);
        std::fflush(stdout);
    }
}

// Three copies run the whole time, and a short one is started every minute, finishes and
// expires; the monitor ticks every 500 ms as the window's timer does.
void soak(int seconds) {
    const BenchDaemon daemon(QStringLiteral("5k"));
    std::set<std::int64_t> own;
    for (int number = 0; number < 3; ++number)
        own.insert(daemon.startCopy(daemon.source, number));
    QStringList report = launchReport(own);

    std::printf("minute | job-list length | own listed | finished | ticks | tick ms mean | max "
                "| daemon RSS kB | bench RSS kB\n");
    const auto begin = Clock::now();
    auto nextPrint = begin;
    int minute = 0, ticks = 0;
    double tickTotal = 0, tickMax = 0;
    JobPoll last;
    while (Clock::now() - begin < std::chrono::seconds(seconds)) {
        const auto start = Clock::now();
        if (start >= nextPrint) {
            std::printf("%6d | %15zu | %10d | %8d | %5d | %12.2f | %5.2f | %13ld | %12ld\n", minute,
                        daemon.jobList().first, last.listed, last.finished, ticks,
                        ticks ? tickTotal / ticks : 0.0, tickMax, residentKilobytes(daemon.pid()),
                        residentKilobytes(QCoreApplication::applicationPid()));
            std::fflush(stdout);
            ++minute;
            nextPrint += std::chrono::minutes(1);
            tickTotal = tickMax = 0;
            ticks = 0;
            own.insert(daemon.startCopy(daemon.smallSource, 1000 + minute));
        }
        last = tick(daemon.client, own, report);
        const double took = milliseconds(Clock::now() - start);
        tickTotal += took;
        tickMax = std::max(tickMax, took);
        ++ticks;
        std::this_thread::sleep_until(start + tickPeriod);
    }
    std::printf("end    | %15zu | %10d | %8d | %5d | %12.2f | %5.2f | %13ld | %12ld\n",
                daemon.jobList().first, last.listed, last.finished, ticks,
                ticks ? tickTotal / ticks : 0.0, tickMax, residentKilobytes(daemon.pid()),
                residentKilobytes(QCoreApplication::applicationPid()));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() == 3 && arguments[1] == QStringLiteral("--soak"))
            soak(arguments[2].toInt());
        else
            measureJobCounts();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tick_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
