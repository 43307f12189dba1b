/*
 * Closes the records of runs listed as under way whose program is gone. settleAbandonedRuns() asks
 * runStillGoing() about each run, stops the daemon left behind unless a live run shares it, and
 * only then records the interrupted outcome, because its report tells whether a daemon was
 * stopped.
 */
#include "app/abandoned_runs.h"

#include "platform/process_table.h"
#include "rc/daemon_control.h"

#include <algorithm>

namespace {

// The start time read from the system is whole seconds of its boot time plus clock ticks.
constexpr qint64 startTimeSlackMs = 2000;

QString shownTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

// A live process with the recorded number counts only if it started before the run, give or take
// the slack: a start 1.5 s after run.started gives -1500 and passes, one 3 s after gives -3000 and
// means a reused number.
bool runStillGoing(const RunOutcome& run) {
    const std::optional<QDateTime> started = processStartTime(run.program);
    return started && started->msecsTo(run.started) >= -startTimeSlackMs;
}

QStringList settleAbandonedRuns(const std::vector<RunOutcome>& underWay, HistoryKeeper& history,
                                const QString& settingsFile) {
    QStringList messages;
    for (const RunOutcome& run : underWay) {
        if (runStillGoing(run))
            continue;
        const bool daemonShared =
            std::any_of(underWay.begin(), underWay.end(), [&run](const RunOutcome& other) {
                return other.daemon == run.daemon && runStillGoing(other);
            });
        // The order matters: terminateProcess() is reached only for a recorded daemon number that
        // no live run shares and that isOurDaemonProcess() accepts.
        const bool daemonStopped = run.daemon > 0 && !daemonShared &&
                                   isOurDaemonProcess(run.daemon, settingsFile) &&
                                   terminateProcess(run.daemon);
        QString message = QStringLiteral("La copia empezada el %1 no terminó: el programa se "
                                         "cerró sin terminarla. Queda en el historial como "
                                         "interrumpida.")
                              .arg(shownTime(run.started));
        if (daemonStopped)
            message += QStringLiteral(" El servicio de copias (rclone) seguía con ella y se ha "
                                      "detenido.");
        RunOutcome interrupted = run;
        interrupted.underWay = false;
        interrupted.program = interrupted.daemon = 0;
        interrupted.ended = run.started; // when it stopped is not known
        interrupted.interrupted = true;
        interrupted.report = message + QStringLiteral("\r\n");
        if (const QString failure = history.record(interrupted); !failure.isNull())
            message += u' ' + failure;
        messages << message;
    }
    return messages;
}
