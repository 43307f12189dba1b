// Verifications of the program: "Verificar", "/Verificar", the one after a scheduled run, and
// the list of files they leave to be sent again.
#include "app/program.h"

#include "platform/dialogs.h"
#include "platform/system_info.h"
#include "platform/terminal.h"
#include "settings/bandwidth_request.h"
#include "verify/mend_list.h"
#include "verify/verification.h"
#include "verify/verify_sample.h"

ExitStatus Program::runVerification(std::int64_t sampleBound,
                                    const std::function<void(const QString&)>& lineSink) {
    const auto say = [this, &lineSink](const QString& line) {
        Q_EMIT verificationLine(line);
        lineSink(line);
    };
    if (verifying) {
        say(QStringLiteral("Ya hay una verificación en marcha."));
        return ExitStatus::OtherFailure;
    }
    if (backupInProgress()) {
        say(QStringLiteral("Hay una copia en curso: verifique cuando termine."));
        return ExitStatus::OtherFailure;
    }
    const std::optional<QString> nothingToVerify =
        configuracion.carpetas.isEmpty() ? QStringLiteral("No hay carpetas que verificar.")
                                         : configuracion.accountProblem();
    if (nothingToVerify) {
        say(*nothingToVerify);
        return ExitStatus::NothingToDo;
    }
    verifying = true;
    Q_EMIT verifyingChanged(true);
    const QDateTime started = QDateTime::currentDateTime();
    history.refresh();
    VerificationSetup setup;
    setup.folders = configuracion.carpetas;
    setup.destinoremoto = configuracion.destinoremoto;
    setup.exclude = configuracion.exclude;
    setup.changedSince = lastGoodRunStart(history.runs());
    setup.sampleBound = sampleBound;
    setup.scratchParent = tempFolder();
    setup.daemonConfig = configuracion.settingsPath();
    setup.bandwidthRate = bandwidthRateAt(configuracion.bandwidth, QDateTime::currentDateTime());
    QString reason;
    if (const std::optional<Coverage> kept = readCoverage(configuracion.coveragePath(), &reason))
        setup.coverage = *kept;
    else
        say(QStringLiteral("No se puede leer %1 (%2): la comparación byte a byte empieza una "
                           "vuelta nueva.")
                .arg(configuracion.coveragePath(), reason));
    const VerificationResult result = verifyBackup(rclone, setup, say, pauseWithEvents);
    if (result.coverage && !writeCoverage(configuracion.coveragePath(), *result.coverage, &reason))
        say(QStringLiteral("No se ha podido guardar hasta dónde llega la comparación: ") + reason);

    // A daemon that stopped answering leaves the list as it was, and a folder that could not be
    // read keeps its files on it.
    const QString mendPath = configuracion.mendListPath();
    std::vector<FileDifference> kept;
    QString notice;
    if (!result.daemonUnavailable &&
        (!takeMendList(mendPath, kept, &notice, &reason) ||
         !writeMendList(mendPath,
                        listAfterVerification(kept, result.differences, result.unverifiedFolders),
                        &reason)))
        say(QStringLiteral("No se ha podido guardar la lista de archivos a copiar de nuevo: ") +
            reason);
    if (!notice.isEmpty())
        say(notice);
    for (const QString& line : verificationLines(result))
        lineSink(line);
    verifying = false;
    Q_EMIT verifyingChanged(false);
    const RunOutcome outcome = verificationOutcome(result, started, QDateTime::currentDateTime());
    if (const QString failure = history.record(outcome); !failure.isNull())
        showError(failure);
    Q_EMIT verificationEnded(outcome);
    Q_EMIT verificationLine(verificationSummary(result));
    Q_EMIT mendListChanged();
    return verificationExitStatus(result);
}

ExitStatus Program::verifyAndEnd() {
    return runWithoutWindow(
        [this] { return runVerification(fullSampleBound, writeStandardErrorLine); });
}

void Program::verifyAfterScheduledRun(const RunOutcome& run) {
    // A program told to end (a logout) starts no verification on its way out.
    if (run.trigger != RunTrigger::Scheduled || run.errors > 0 ||
        !configuracion.verificarTrasCopia || closeHandled)
        return;
    // Its differences go to the history, the desktop and the next run; the run's own exit
    // status stays what the copies made it.
    runVerification(scheduledSampleBound, options.unattendedBackup()
                                              ? std::function(writeStandardErrorLine)
                                              : std::function([](const QString&) {}));
}

std::size_t Program::mendCount() const {
    std::vector<FileDifference> waiting;
    readMendList(configuracion.mendListPath(), waiting, nullptr);
    return waiting.size();
}
