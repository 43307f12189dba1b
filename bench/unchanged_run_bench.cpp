// A second run over a folder of 2,000 unchanged files, against the real daemon and a plain
// WebDAV account (`rclone serve webdav`, no times, no hashes): the size-only copy that runs
// used to make, against the split copy they make now (the files modified since the folder's
// mark, always sent, then the whole folder by size). A first run fills the account; every run
// after it is measured a few times and the median printed, with what each sent.
//
//   unchanged_run_bench [FILES=2000] [ROUNDS=5]
//
// Prints the two medians, how many files each check looked at and how many bytes each sent;
// and the walk for pipes, sockets and devices over the same folder.

#include "backup/copy_marks.h"
#include "backup/folder_scan.h"
#include "backup/launch_request.h"
#include "devtools/loopback_port.h"
#include "devtools/rclone_daemon.h"
#include "rc/json_access.h"
#include "stats/job_status.h"
#include "stats/stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <utime.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files of 1 to 8 KB in 20 folders, last changed a day ago: a folder that sat unchanged.
void writeFolder(const QString& folder, int files) {
    const time_t dayAgo = ::time(nullptr) - 86400;
    for (int number = 0; number < files; ++number) {
        const QString sub = QStringLiteral("%1/carpeta%2").arg(folder).arg(number % 20);
        QDir().mkpath(sub);
        const QString path = QStringLiteral("%1/archivo%2.txt").arg(sub).arg(number);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray(1024 * (1 + number % 8), char('a' + number % 26))) < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        file.close();
        const utimbuf times{dayAgo, dayAgo};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
}

struct Account {
    explicit Account(const QTemporaryDir& work) : port(freeLoopbackPort()) {
        QDir().mkpath(work.filePath(QStringLiteral("cuenta")));
        server.start(QStringLiteral("rclone"),
                     {QStringLiteral("serve"), QStringLiteral("webdav"),
                      work.filePath(QStringLiteral("cuenta")), QStringLiteral("--addr"),
                      QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"),
                      QStringLiteral("U"), QStringLiteral("--pass"), QStringLiteral("P")});
        if (!server.waitForStarted(5000))
            throw std::runtime_error("rclone serve webdav did not start");
        QProcess obscure;
        obscure.start(QStringLiteral("rclone"), {QStringLiteral("obscure"), QStringLiteral("P")});
        obscure.waitForFinished();
        QFile config(work.filePath(QStringLiteral("rclone.conf")));
        if (!config.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the daemon's configuration");
        config.write(QStringLiteral("[Quorvane]\ntype = webdav\nurl = http://127.0.0.1:%1/\n"
                                    "vendor = other\nuser = U\npass = %2\n")
                         .arg(port)
                         .arg(QString::fromLatin1(obscure.readAllStandardOutput().trimmed()))
                         .toUtf8());
        QThread::msleep(500); // the server's listener
    }
    ~Account() {
        server.terminate();
        server.waitForFinished(5000);
    }
    int port;
    QProcess server;
};

struct RunFigures {
    double seconds = 0;
    std::int64_t checks = 0;
    std::int64_t transfers = 0;
    std::int64_t bytes = 0;
};

// Starts each call once the one before has ended, as a run does with a folder's calls.
RunFigures runCopies(const TRcloneRC& client, const QStringList& bodies) {
    client.rc(QStringLiteral("core/stats-reset"), QStringLiteral("{}"));
    const auto start = Clock::now();
    for (const QString& body : bodies) {
        const auto reply = parseReply(client.rcVerbatim(QStringLiteral("sync/copy"), body));
        const QString id = memberValue(reply, QStringLiteral("jobid")).valueText();
        for (;;) {
            TJobStatus status;
            status.parseJSON(
                client.rc(QStringLiteral("job/status"), QStringLiteral("{\"jobid\":%1}").arg(id)));
            if (status.finished) {
                if (!status.success)
                    throw std::runtime_error("a copy failed: " + status.error.toStdString());
                break;
            }
            QThread::msleep(20);
        }
    }
    RunFigures figures;
    figures.seconds = secondsSince(start);
    TStats stats;
    stats.parseJSON(client.rc(QStringLiteral("core/stats"), QStringLiteral("{}")));
    figures.checks = stats.checks;
    figures.transfers = stats.transfers;
    figures.bytes = stats.bytes;
    return figures;
}

RunFigures median(std::vector<RunFigures> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const RunFigures& a, const RunFigures& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void print(const char* what, const RunFigures& figures) {
    std::printf("%-44s %7.3f s  checks %5lld  sent %4lld files, %lld bytes\n", what,
                figures.seconds, static_cast<long long>(figures.checks),
                static_cast<long long>(figures.transfers), static_cast<long long>(figures.bytes));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    try {
        QTemporaryDir work;
        const QString folder = work.filePath(QStringLiteral("datos"));
        writeFolder(folder, files);
        Account account(work);
        RcloneDaemonOptions options;
        options.configPath = work.filePath(QStringLiteral("rclone.conf"));
        RcloneDaemon daemon(options);
        daemon.start();
        const TRcloneRC client = daemon.client();
        const QString destination = remoteDestination(QStringLiteral("Quorvane:PC01/"), folder);
        const QString exclude = QStringLiteral("*.{iso,exe}");

        // The mark: the first run's start, as the launch keeps it.
        const QDateTime mark = QDateTime::currentDateTime();
        print("first run (every file sent)",
              runCopies(client, {copyRequestBody(folder, destination, exclude)}));

        // The request runs used to make: the whole folder compared by size.
        const QString sizeOnly =
            QStringLiteral("{\"srcFs\":\"%1\",\"dstFs\":\"%2\",\"_async\":true,"
                           "\"_filter\":{\"ExcludeRule\":[\"%3\"]}}")
                .arg(folder, destination, exclude);
        // With nothing changed since the mark, our walk names no file: the run's one call.
        const QStringList unchanged{
            copyRequestBody(folder, destination, exclude, {CopyPass::Files::BySize, {}, {}})};

        std::vector<RunFigures> sizeRuns, splitRuns;
        for (int round = 0; round < rounds; ++round) {
            sizeRuns.push_back(runCopies(client, {sizeOnly}));
            splitRuns.push_back(runCopies(client, unchanged));
        }
        std::printf("\nsecond run over %d unchanged files, median of %d:\n", files, rounds);
        print("size only (one call)", median(sizeRuns));
        print("a run's one call with nothing changed (by size)", median(splitRuns));

        const auto walkStart = Clock::now();
        const FolderScan scan = scanFolder(folder, exclude, 20);
        const QStringList changed = changedFiles(scan.entries, changesSince(mark), nullptr);
        std::printf("the run's walk (changes, record, pipes): %.3f s, %lld changed of %lld\n",
                    secondsSince(walkStart), static_cast<long long>(changed.size()),
                    static_cast<long long>(scan.entries.size()));
        daemon.stop();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unchanged_run_bench: %s\n", error.what());
        return 1;
    }
}
