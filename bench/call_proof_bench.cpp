// What proving each call costs: "rc/noop" calls to a real `rclone rcd` on a free loopback port,
// written at once, and written only after the kernel's tables show the connection accepted by
// the daemon's own process (as every call of the program is).
//
//   call_proof_bench [CALLS]   default 500 calls each way

#include "devtools/rclone_daemon.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsPerCall(const TRcloneRC& client, int calls) {
    const auto started = Clock::now();
    for (int i = 0; i < calls; ++i)
        client.rc(QStringLiteral("rc/noop"), QStringLiteral("{}"));
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count() / calls;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    RcloneDaemon daemon({});
    daemon.start();
    TRcloneRC plain = daemon.client();
    TRcloneRC proven = daemon.client();
    proven.setDaemonProcess(daemon.pid());
    microsecondsPerCall(proven, 20); // warm-up
    const double plainCost = microsecondsPerCall(plain, calls);
    const double provenCost = microsecondsPerCall(proven, calls);
    std::printf("calls each way: %d\n", calls);
    std::printf("written at once:      %8.1f us per call\n", plainCost);
    std::printf("proven first:         %8.1f us per call\n", provenCost);
    std::printf("proof:                %8.1f us per call (%.2fx)\n", provenCost - plainCost,
                provenCost / plainCost);
    daemon.stop();
    return 0;
}
