// The main window's life: creation, the start sequence, showing and hiding, and the close.
#include "gui/form_principal.h"

#include "common/errors.h"
#include "gui/artwork.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"
#include "platform/terminal.h"
#include "rc/daemon_control.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

void reportErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const AppError& error) {
        showError(error.message());
    } catch (const std::exception& error) {
        showError(QString::fromLocal8Bit(error.what()));
    }
}

TFormPrincipal::TFormPrincipal(const StartOptions& startOptions)
    : ImageList1(drawImageList()),
      archivos(startOptions.filesFolder.isEmpty() ? startOptions.programFolder
                                                  : startOptions.filesFolder),
      options(startOptions) {
    setObjectName(QStringLiteral("FormPrincipal"));
    buildFrame();
    connectHandlers();
    connectSettingsHandlers();
    connectTrayHandlers();
    connectBackupSession();
    connectReportOutbox();
    historial = new RunHistoryUi(*this, options);
    Timer1->start();
    if (options.trayAvailable)
        TrayIcon1->show();
}

TFormPrincipal::~TFormPrincipal() = default;

void TFormPrincipal::connectHandlers() {
    connect(BOcultar, &QPushButton::clicked, this, [this] { BOcultarClick(); });
    connect(BSalir, &QPushButton::clicked, this, [this] { BSalirClick(); });
    connect(Salir1, &QAction::triggered, this, [this] { BSalirClick(); });
    connect(Mostrar1, &QAction::triggered, this, [this] { Mostrar1Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(BBackup, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BBackupClick(); }); });
    connect(BGuardar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BGuardarClick(); }); });
    connect(BProbarConexion, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BProbarConexionClick(); }); });
}

void TFormPrincipal::FormCreate() {
    try {
        runStartSequence();
    } catch (const DaemonUnavailableError& error) {
        failStart(error.message(), ExitStatus::DaemonUnavailable);
    } catch (const AppError& error) {
        failStart(error.message(), ExitStatus::OtherFailure);
    } catch (const std::exception& error) {
        failStart(QString::fromLocal8Bit(error.what()), ExitStatus::OtherFailure);
    }
    // Without a tray the hidden window could not be reached; unattended starts stay hidden.
    if (!options.trayAvailable && !options.unattended() && !ended)
        show();
}

// The settings from the files folder; version.ini stays beside the program. An unreadable
// time is said and the start goes on: every other setting is read, and the time stays at
// midnight until "Guardar" stores one.
void TFormPrincipal::loadSettings() {
    ruta = options.programFolder;
    configuracion.ruta = archivos;
    configuracion.rutaPrograma = ruta;
    try {
        configuracion.cargarConfiguracion();
    } catch (const ConversionError& error) {
        showError(QStringLiteral("La hora de la copia programada no se puede leer (%1); queda a "
                                 "las 00:00:00 hasta que se guarde otra")
                      .arg(error.message()));
    }
}

void TFormPrincipal::runStartSequence() {
    loadSettings();
    fillSettingsControls();
    connectDaemon();
    applyBandwidth(); // a refused value is shown; the start goes on
    // The run ends the program, with its status; nothing of a normal start follows (the quiet
    // tries of kept reports would compete with the run's own delivery).
    if (options.unattendedBackup()) {
        startBackupRun(RunTrigger::Scheduled);
        return;
    }
    if (options.unattendedUpdate()) {
        runUnattendedUpdate();
        return;
    }
    PageControl1->setCurrentIndex(0);
    startPendingReportRetries();
    if (configuracion.actAutomaticas)
        checkUpdates(false, [](const UpdateResult& result) {
            if (result.outcome == UpdateOutcome::VersionUnreadable)
                showError(result.error);
        });
}

ExitStatus TFormPrincipal::runWithoutWindow(const std::function<ExitStatus()>& work) {
    Timer1->stop();
    TrayIcon1->hide();
    ExitStatus status = ExitStatus::DaemonUnavailable;
    try {
        loadSettings();
        connectDaemon();
        status = work();
    } catch (const AppError& error) {
        writeStandardErrorLine(error.message());
    }
    // The close stops the daemon once it is idle, as at the end of every run.
    close();
    return status;
}

void TFormPrincipal::connectDaemon() {
    DaemonPlace place;
    place.programFolder = ruta;
    place.filesFolder = archivos;
    place.settingsFile = configuracion.settingsPath();
    place.exclude = configuracion.exclude;
    place.port = options.daemonPort;
    place.startLimit = options.daemonStartLimit;
    place.timeLimits = options.rcTimeLimits;
    daemonLife.connect(place, isVisible());
}

// Shown as every error is; an unattended start then ends at once with the status that says
// why, without the close handling, so any daemon stays as it was found and no tick runs.
void TFormPrincipal::failStart(const QString& message, ExitStatus status) {
    showError(message);
    if (options.unattended() && !ended)
        endWithoutClosing(status);
}

void TFormPrincipal::endWithoutClosing(ExitStatus status) {
    exitCode = status;
    closeHandled = true;
    endProgram();
}

void TFormPrincipal::BOcultarClick() {
    // Hidden without a tray, the window could no longer be reached.
    if (options.trayAvailable)
        hide();
    else
        showMinimized();
}

void TFormPrincipal::BSalirClick() {
    close();
}

void TFormPrincipal::Mostrar1Click() {
    show();
    raise();
    activateWindow();
}

void TFormPrincipal::closeOnSignal() {
    if (ended)
        return;
    closeHandled = true; // the daemon is stopped here, not only when idle
    backupSession.interrupt();
    // A report on its way out ends its try (bounded) so the run's end is handed on now.
    reportOutbox.settle();
    daemonLife.stop();
    close();
}

void TFormPrincipal::closeEvent(QCloseEvent* event) {
    if (!closeHandled) {
        closeHandled = true;
        daemonLife.stopWhenIdle();
    }
    event->accept();
    endProgram();
}

void TFormPrincipal::endProgram() {
    ended = true;
    // No tick after the end: one would start a daemon in place of the one the close stopped.
    Timer1->stop();
    if (TrayIcon1)
        TrayIcon1->hide();
    QCoreApplication::quit();
}
