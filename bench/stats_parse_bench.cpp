// Time to read one "core/stats" reply with 50 files on their way, the parse the monitor does
// twice a second. Prints the mean time per parse in microseconds.

#include "stats/stats.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>

namespace {

// Sets both the number of generated entries and the total expected after the timed loop, so the
// two stay in step.
constexpr int transferCount = 50;
constexpr int rounds = 5000;

// The daemon's reply as it writes it: tabs, one member per line, members in name order.
QString statsReplyWithTransfers() {
    QStringList entries;
    // The second marker appears twice and one arg call fills both, so an entry's group and folder
    // agree: i = 5 gives 5 % 4 + 2 = 3, hence "job/3" and "carpeta 3". Byte counts run from
    // 9498624 to 9699328 at i = 49.
    for (int i = 0; i < transferCount; ++i)
        entries << QStringLiteral("\t\t{\n"
                                  "\t\t\t\"bytes\": %1,\n"
                                  "\t\t\t\"eta\": 18,\n"
                                  "\t\t\t\"group\": \"job/%2\",\n"
                                  "\t\t\t\"name\": \"carpeta %2/documento número %3.pdf\",\n"
                                  "\t\t\t\"percentage\": 18,\n"
                                  "\t\t\t\"size\": 52428800,\n"
                                  "\t\t\t\"speed\": 2356290.744767162,\n"
                                  "\t\t\t\"speedAvg\": 2355047.0402320903\n"
                                  "\t\t}")
                       .arg(9498624 + i * 4096)
                       .arg(i % 4 + 2)
                       .arg(i);
    // The totals are fixed text and do not add up to the entries' figures. Joining with a
    // separator leaves no comma after the last entry, which JSON would not allow.
    return QStringLiteral("{\n"
                          "\t\"bytes\": 36327430,\n"
                          "\t\"checks\": 0,\n"
                          "\t\"deletedDirs\": 0,\n"
                          "\t\"deletes\": 0,\n"
                          "\t\"elapsedTime\": 14.318610065,\n"
                          "\t\"errors\": 1,\n"
                          "\t\"eta\": 20,\n"
                          "\t\"fatalError\": false,\n"
                          "\t\"lastError\": \"directory not found\",\n"
                          "\t\"renames\": 0,\n"
                          "\t\"retryError\": true,\n"
                          "\t\"speed\": 5939402.657729483,\n"
                          "\t\"totalBytes\": 157286406,\n"
                          "\t\"totalChecks\": 0,\n"
                          "\t\"totalTransfers\": 4,\n"
                          "\t\"transferTime\": 0,\n"
                          "\t\"transferring\": [\n") +
           entries.join(QStringLiteral(",\n")) +
           QStringLiteral("\n\t],\n"
                          "\t\"transfers\": 1\n"
                          "}\n");
}

} // namespace

int main() {
    const QString reply = statsReplyWithTransfers();
    qsizetype lines = 0;
    // The reply is built before the clock starts, so only the loop is timed, including making and
    // destroying each record.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        TStats stats; // a fresh record each time, as at every monitor tick
        stats.parseJSON(reply);
        lines += stats.transferring.size();
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    // A parse that dropped entries would look fast, so no mean is printed unless all 50 * 5000 =
    // 250000 were read. The check sits outside the timed span.
    if (lines != qsizetype(transferCount) * rounds) {
        std::fprintf(stderr, "the reply was not read in full: %lld lines\n",
                     static_cast<long long>(lines));
        return 1;
    }
    // Size in UTF-8, not in QString's 16-bit units: the "ú" in each name takes two bytes, so 50
    // entries add 50.
    std::printf("core/stats reply: %lld bytes, %d transferring entries\n",
                static_cast<long long>(reply.toUtf8().size()), transferCount);
    std::printf("mean time per parse: %.1f us over %d parses\n", elapsed.count() / rounds, rounds);
    return 0;
}
