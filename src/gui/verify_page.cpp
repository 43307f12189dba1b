// "Verificar" on "Historial", the "/Verificar" switch, and the extra copies of the next run for
// the files a verification found different.
#include "gui/form_principal.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"
#include "platform/system_info.h"
#include "platform/terminal.h"
#include "verify/verification.h"
#include "verify/verify_sample.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSystemTrayIcon>

namespace {

// The start of the last backup run whose jobs all ended well: what changed since may not be
// on the account yet.
std::optional<QDateTime> lastGoodRunStart(const std::vector<RunOutcome>& runs) {
    for (const RunOutcome& run : runs) // newest first
        if (run.isBackup() && run.errors == 0)
            return run.started;
    return std::nullopt;
}

} // namespace

QWidget* TFormPrincipal::buildVerifyPanel() {
    auto* panel = new QWidget;
    BVerificar = new QPushButton(QStringLiteral("Verificar"));
    BVerificar->setObjectName(QStringLiteral("BVerificar"));
    BVerificar->setToolTip(QStringLiteral("Compara las carpetas con su copia en la cuenta"));
    BCopiarDeNuevo = new QPushButton(QStringLiteral("Copiar de nuevo ahora"));
    BCopiarDeNuevo->setObjectName(QStringLiteral("BCopiarDeNuevo"));
    BCopiarDeNuevo->hide();
    LVerificar = new QLabel;
    LVerificar->setObjectName(QStringLiteral("LVerificar"));
    LVerificar->setWordWrap(true);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LVerificar, 1);
    layout->addWidget(BCopiarDeNuevo);
    layout->addWidget(BVerificar);
    connect(BVerificar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BVerificarClick(); }); });
    connect(BCopiarDeNuevo, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BCopiarDeNuevoClick(); }); });
    return panel;
}

void TFormPrincipal::BVerificarClick() {
    const ExitStatus status = runVerification(fullSampleBound, [](const QString&) {});
    if (status == ExitStatus::NothingToDo || status == ExitStatus::OtherFailure)
        showInformation(LVerificar->text());
}

void TFormPrincipal::BCopiarDeNuevoClick() {
    BBackupClick();
}

ExitStatus TFormPrincipal::runVerification(std::int64_t sampleBound,
                                           const std::function<void(const QString&)>& lineSink) {
    const auto say = [this, &lineSink](const QString& line) {
        LVerificar->setText(line);
        lineSink(line);
    };
    if (verificando) {
        say(QStringLiteral("Ya hay una verificación en marcha."));
        return ExitStatus::OtherFailure;
    }
    if (backupInProgress()) {
        say(QStringLiteral("Hay una copia en curso: verifique cuando termine."));
        return ExitStatus::OtherFailure;
    }
    if (configuracion.carpetas.isEmpty() || configuracion.url.trimmed().isEmpty()) {
        say(configuracion.carpetas.isEmpty() ? QStringLiteral("No hay carpetas que verificar.")
                                             : QStringLiteral("Indique el servidor de la cuenta."));
        return ExitStatus::NothingToDo;
    }
    verificando = true;
    BVerificar->setEnabled(false);
    const QDateTime started = QDateTime::currentDateTime();
    historial->refresh();
    VerificationSetup setup;
    setup.folders = configuracion.carpetas;
    setup.destinoremoto = configuracion.destinoremoto;
    setup.exclude = configuracion.exclude;
    setup.changedSince = lastGoodRunStart(historial->runs());
    setup.sampleBound = sampleBound;
    setup.seed = QRandomGenerator::global()->generate64();
    setup.scratchParent = tempFolder();
    const VerificationResult result = verifyBackup(rclone, setup, say, pauseWithEvents);

    // A daemon that stopped answering leaves the list as it was, and a folder that could not be
    // read keeps its files on it.
    const QString mendPath = configuracion.mendListPath();
    std::vector<FileDifference> kept;
    QString reason;
    if (!result.daemonUnavailable &&
        (!readMendList(mendPath, kept, &reason) ||
         !writeMendList(mendPath,
                        listAfterVerification(kept, result.differences, result.unverifiedFolders),
                        &reason)))
        say(QStringLiteral("No se ha podido guardar la lista de archivos a copiar de nuevo: ") +
            reason);
    for (const QString& line : verificationLines(result))
        lineSink(line);
    verificando = false;
    BVerificar->setEnabled(true);
    Q_EMIT verificationEnded(verificationOutcome(result, started, QDateTime::currentDateTime()));
    LVerificar->setText(verificationSummary(result));
    showMendState();
    return verificationExitStatus(result);
}

ExitStatus TFormPrincipal::verifyWithoutWindow() {
    return runWithoutWindow(
        [this] { return runVerification(fullSampleBound, writeStandardErrorLine); });
}

void TFormPrincipal::verifyAfterScheduledRun(const RunOutcome& run) {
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

void TFormPrincipal::showMendState() {
    std::vector<FileDifference> waiting;
    readMendList(configuracion.mendListPath(), waiting, nullptr);
    BCopiarDeNuevo->setVisible(!waiting.empty());
    BCopiarDeNuevo->setToolTip(
        QStringLiteral("%1 archivos se enviarán de nuevo en la próxima copia").arg(waiting.size()));
}
