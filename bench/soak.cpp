// Soak of the monitor against the real daemon, with time compressed: the window's tick data
// path (pollOwnJobs, then "core/stats" read into TStats and turned into the status lines) runs
// back to back instead of every 500 ms, and the daemon forgets finished jobs after 5 s instead
// of a minute, so a few minutes stand for many hours of a window left open. Three small
// local copies are started along the way (at a quarter, half and three quarters of the run)
// and must finish, reach their report and be forgotten.
//
//   soak [SECONDS=300]
//
// Prints at the start, every minute and at the end: the daemon's resident memory, its job-list
// length and the age of its oldest listed job, this program's resident memory and the ticks
// done. Then judges them flat: neither memory higher in the second half of the run than in
// the first (which ends the warm-up), and the job list never holding a job older than its
// expiry allows. Exits 1 when a copy failed or a figure grew.

#include "backup/job_poll.h"
#include "backup/launch_request.h"
#include "backup/run_report.h"
#include "devtools/process_memory.h"
#include "devtools/rclone_daemon.h"
#include "rc/json_access.h"
#include "stats/stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int copyCount = 3;
constexpr int filesPerCopy = 20;
constexpr double tickPeriodSeconds = 0.5; // the window's timer
// How far the second half's memory may rise above the first half's.
constexpr double flatMargin = 0.25;

int filesUnder(const QString& folder) {
    int count = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++count;
    return count;
}

void writeSourceFiles(const QString& folder) {
    QDir().mkpath(folder);
    for (int number = 0; number < filesPerCopy; ++number) {
        QFile file(QStringLiteral("%1/file%2.txt").arg(folder).arg(number));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'a' + number % 26)) < 0)
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
}

// `rclone rcd` with credentials on a free loopback port, forgetting finished jobs after 5 s.
class SoakDaemon {
  public:
    explicit SoakDaemon(const QTemporaryDir& work)
        : daemon(
              {.configPath = work.filePath(QStringLiteral("rclone.conf")),
               .credentials = {QStringLiteral("soak"), QStringLiteral("secret")},
               .extraArgs = {QStringLiteral("--rc-job-expire-duration"), QStringLiteral("5s"),
                             QStringLiteral("--rc-job-expire-interval"), QStringLiteral("1s")}}) {
        daemon.start();
        client = daemon.client();
    }

    RcloneDaemon daemon;
    TRcloneRC client;
};

// The daemon's job list as seen by one "job/list" call. Every call the daemon serves gets the
// next id, so the highest id is that call itself and the lowest is the oldest job still kept.
struct JobList {
    qsizetype length = 0;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};

struct Sample {
    double seconds = 0;
    long ticks = 0;
    long daemonKilobytes = 0;
    JobList jobs;
    double oldestJobAge = 0; // seconds since the oldest listed job was started, to within 1 s
    long ownKilobytes = 0;
    QString statusLines; // the status page's three lines after the last tick
};

// One copy of the run: started with the launch's own request, then followed by the ticks.
struct Copy {
    QString source;
    QString destination;
    std::int64_t jobId = 0;
    long startTick = -1;
    long finishedTick = -1;  // the first tick that saw it finished
    long forgottenTick = -1; // the first tick after which it was no longer tracked
};

class Soak {
  public:
    Soak(const QTemporaryDir& work, int seconds) : seconds(seconds), daemon(work) {
        for (int number = 0; number < copyCount; ++number) {
            copies[number].source = work.filePath(QStringLiteral("source%1").arg(number));
            copies[number].destination = work.filePath(QStringLiteral("copy%1").arg(number));
            writeSourceFiles(copies[number].source);
        }
    }

    int run() {
        std::printf("when      elapsed     ticks  daemon RSS kB  job-list length  oldest job s  "
                    "own RSS kB   status page\n");
        printSample("start", sample());
        while (elapsed() < seconds) {
            startDueCopy();
            tick();
            if (elapsed() >= nextProbe) {
                probeJobIds();
                nextProbe += 1;
            }
            if (elapsed() >= 60.0 * static_cast<double>(samples.size() + 1)) {
                samples.push_back(sample());
                printSample("minute", samples.back());
            }
        }
        samples.push_back(sample());
        printSample("end", samples.back());
        std::printf("\n%ld ticks in %.0f s: %.0f ticks/s; at the window's 500 ms that is %.1f "
                    "hours\n",
                    ticks, elapsed(), static_cast<double>(ticks) / elapsed(),
                    static_cast<double>(ticks) * tickPeriodSeconds / 3600);
        const bool copied = copiesDone();
        return judgeFlatness() && copied ? 0 : 1;
    }

  private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - begin).count(); }

    // The copies start at a quarter, a half and three quarters of the run.
    void startDueCopy() {
        if (nextCopy == copyCount || elapsed() < seconds * (nextCopy + 1) / (copyCount + 1.0))
            return;
        Copy& copy = copies[nextCopy];
        const auto reply = parseReply(daemon.client.rcVerbatim(
            QStringLiteral("sync/copy"),
            copyRequestBody(copy.source, copy.destination, QStringLiteral("*.{iso,exe}"))));
        copy.jobId = jsonToInt64(memberValue(reply, QStringLiteral("jobid")));
        copy.startTick = ticks;
        ownJobIds.insert(copy.jobId);
        report << jobLine(nextCopy + 1, copy.source) << jobPlaceholder(QString::number(copy.jobId));
        ++nextCopy;
    }

    // The window's tick, without the widgets.
    void tick() {
        const JobPoll poll = pollOwnJobs(daemon.client, ownJobIds);
        fillFinishedJobs(report, poll);
        TStats stats;
        stats.parseJSON(daemon.client.rc(QStringLiteral("core/stats"), QStringLiteral("{}")));
        statusLines = totalsLine(stats, poll.listed) + QStringLiteral(" | ") + countsLine(stats) +
                      QStringLiteral(" | ") + errorsLine(stats);
        ++ticks;
        for (Copy& copy : copies) {
            if (copy.startTick < 0)
                continue;
            for (const JobState& state : poll.states)
                if (state.id == copy.jobId && state.finished && copy.finishedTick < 0)
                    copy.finishedTick = ticks;
            if (!ownJobIds.count(copy.jobId) && copy.forgottenTick < 0)
                copy.forgottenTick = ticks;
        }
    }

    JobList jobList() const {
        const auto reply =
            parseReply(daemon.client.rc(QStringLiteral("job/list"), QStringLiteral("{}")));
        JobList list;
        for (const JsonValue& element : memberValue(reply, QStringLiteral("jobids")).items) {
            const std::int64_t id = jsonToInt64(element);
            list.lowest = list.length == 0 ? id : std::min(list.lowest, id);
            list.highest = std::max(list.highest, id);
            ++list.length;
        }
        return list;
    }

    // Once a second, which job id the daemon has reached: it dates the oldest listed job.
    void probeJobIds() {
        idProbes.push_back({elapsed(), jobList().highest});
        while (idProbes.size() > probesKept)
            idProbes.pop_front();
    }

    // The time of the first probe that had reached the job, less the time now.
    double ageOfJob(std::int64_t id) const {
        for (const auto& [when, highest] : idProbes)
            if (highest >= id)
                return elapsed() - when;
        return 0; // started after the last probe
    }

    Sample sample() const {
        const JobList jobs = jobList();
        return Sample{elapsed(),
                      ticks,
                      residentKilobytes(daemon.daemon.pid()),
                      jobs,
                      ageOfJob(jobs.lowest),
                      residentKilobytes(QCoreApplication::applicationPid()),
                      statusLines};
    }

    static void printSample(const char* when, const Sample& sample) {
        std::printf("%-6s %8.0f s %9ld %13ld %15lld %13.1f %11ld   %s\n", when, sample.seconds,
                    sample.ticks, sample.daemonKilobytes,
                    static_cast<long long>(sample.jobs.length), sample.oldestJobAge,
                    sample.ownKilobytes, qPrintable(sample.statusLines));
        std::fflush(stdout);
    }

    bool copiesDone() const {
        bool ok = true;
        for (const Copy& copy : copies) {
            const int arrived = filesUnder(copy.destination);
            const bool copied = copy.finishedTick >= 0 && copy.forgottenTick >= 0 &&
                                arrived == filesPerCopy &&
                                !report.contains(jobPlaceholder(QString::number(copy.jobId)));
            std::printf("copy job %lld: started at tick %ld, seen finished at tick %ld, "
                        "forgotten at tick %ld, %d of %d files, %s\n",
                        static_cast<long long>(copy.jobId), copy.startTick, copy.finishedTick,
                        copy.forgottenTick, arrived, filesPerCopy,
                        copied ? "report line filled" : "FAILED");
            ok = ok && copied;
        }
        return ok;
    }

    // Memory: the highest figure of the second half of the run may exceed that of the first
    // half (after the first minute's warm-up) by the margin. The job list: it always holds only
    // the jobs of the last few seconds, however many calls that is.
    bool judgeFlatness() const {
        if (samples.size() < 3) {
            std::printf("under three minutes: flatness not judged\n");
            return true;
        }
        const auto half = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
        const auto highest = [](auto from, auto to, long Sample::*figure) {
            long result = 0;
            for (auto it = from; it != to; ++it)
                result = std::max(result, (*it).*figure);
            return result;
        };
        bool ok = true;
        for (const auto& [name, figure] : {std::pair{"daemon RSS kB", &Sample::daemonKilobytes},
                                           std::pair{"own RSS kB", &Sample::ownKilobytes}}) {
            const long first = highest(samples.begin(), half, figure);
            const long second = highest(half, samples.end(), figure);
            const bool flat = static_cast<double>(second) <= first * (1 + flatMargin);
            std::printf("%-16s highest in the first half %8ld, in the second half %8ld (%+.1f "
                        "%%): %s\n",
                        name, first, second, 100.0 * static_cast<double>(second - first) / first,
                        flat ? "flat" : "GREW");
            ok = ok && flat;
        }
        double oldest = 0;
        for (const Sample& sample : samples)
            oldest = std::max(oldest, sample.oldestJobAge);
        const bool kept = oldest <= oldestJobLimitSeconds;
        std::printf("job list         oldest listed job at any sample %.1f s (limit %.0f s): %s\n",
                    oldest, oldestJobLimitSeconds, kept ? "flat" : "GREW");
        return ok && kept;
    }

    static constexpr std::size_t probesKept = 120;
    // 5 s expiry, checked every second, dated to within the second between probes.
    static constexpr double oldestJobLimitSeconds = 8;

    const int seconds;
    const SoakDaemon daemon;
    const Clock::time_point begin = Clock::now();
    std::array<Copy, copyCount> copies;
    int nextCopy = 0;
    std::set<std::int64_t> ownJobIds;
    QStringList report{reportHeader(copyCount)};
    QString statusLines;
    long ticks = 0;
    double nextProbe = 0;
    std::deque<std::pair<double, std::int64_t>> idProbes;
    std::vector<Sample> samples; // every minute, and the end
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 300;
    if (arguments.size() > 2 || seconds <= 0) {
        std::fprintf(stderr, "usage: soak [SECONDS=300]\n");
        return 2;
    }
    try {
        const QTemporaryDir work;
        if (!work.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        return Soak(work, seconds).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak: %s\n", error.what());
        return 1;
    }
}
