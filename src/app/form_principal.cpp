// The main window's life: creation, the start sequence, showing and hiding, and the close.
#include "app/form_principal.h"

#include "app/artwork.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "rc/daemon_control.h"
#include "rc/rc_credentials.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

namespace {

const QString backupSwitch = QStringLiteral("/Backup");
const QString updateSwitch = QStringLiteral("/Actualiza");
constexpr std::chrono::seconds daemonStartLimit{30};

} // namespace

// Runs a handler at the edge of the event loop: exceptions must not travel through Qt's signal
// delivery, so they end here as a message. What the handler did before throwing stays done.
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
    // The controls have to exist before the connect calls below use them.
    buildFrame();
    connectHandlers();
    connectSettingsHandlers();
    connectTrayHandlers();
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
    // These three handlers go through reportErrors, so an error in them is shown and the window
    // goes on working.
    connect(BBackup, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BBackupClick(); }); });
    connect(BGuardar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BGuardarClick(); }); });
    connect(BProbarConexion, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BProbarConexionClick(); }); });
}

// The order matters: the settings are loaded before the controls and the daemon's command line use
// them. An exception at one step is shown and skips the remaining steps, but the decision about
// showing the window below is still taken.
void TFormPrincipal::FormCreate() {
    reportErrors([this] {
        ruta = options.programFolder;
        configuracion.ruta = archivos;
        configuracion.rutaPrograma = ruta;
        configuracion.cargarConfiguracion();
        fillSettingsControls();
        haciendocopia = false;
        rclone = TRcloneRC();
        // Set before the daemon is asked or started: the idle question goes out with these
        // credentials, and startDaemon hands the same ones to the new process.
        rclone.setCredentials(loadOrCreateRcCredentials(archivos));
        stopDaemonWhenIdle();
        startDaemon();
        waitForDaemon(rclone, daemonStartLimit);
        statsresultado.clear();
        // A scheduled backup does not end the sequence; the report retries and the update check
        // still follow.
        if (options.firstArgument == backupSwitch)
            startBackupRun(RunTrigger::Scheduled);
        if (options.firstArgument == updateSwitch) {
            // The return leaves only the lambda, so the code after reportErrors still runs.
            runUnattendedUpdate();
            return;
        }
        PageControl1->setCurrentIndex(0);
        startPendingReportRetries();
        if (configuracion.actAutomaticas)
            checkUpdates(false);
    });
    // Without a tray the hidden window could not be reached; unattended starts stay hidden.
    const bool unattended =
        options.firstArgument == backupSwitch || options.firstArgument == updateSwitch;
    // `ended` is true when endProgram already ran during the sequence; showing the window then
    // would bring it back while the program quits.
    if (!options.trayAvailable && !unattended && !ended)
        show();
}

// The credentials travel in the environment, not among the command line's arguments.
void TFormPrincipal::startDaemon() {
    runProcess(daemonCommandLine(ruta, archivos, configuracion.exclude), false, isVisible(),
               daemonEnvironment(rclone.credentials()));
}

void TFormPrincipal::stopDaemonWhenIdle() {
    try {
        // The daemon is asked only when a process of that name exists, which spares a call nobody
        // would answer.
        if (processExists(daemonExecutableName) && isDaemonIdle(rclone))
            killProcess(daemonExecutableName);
    } catch (const std::exception&) {
        // A daemon that cannot be asked is left running.
    }
}

void TFormPrincipal::BOcultarClick() {
    // Hidden without a tray, the window could no longer be reached.
    if (options.trayAvailable)
        hide();
    else
        showMinimized();
}

void TFormPrincipal::BSalirClick() {
    // Goes through closeEvent, also when the window is hidden, so the button and the tray's menu
    // entry share one way out.
    close();
}

void TFormPrincipal::Mostrar1Click() {
    show();
    raise();
    activateWindow();
}

void TFormPrincipal::closeEvent(QCloseEvent* event) {
    if (!closeHandled) {
        // Set before the daemon is asked, so a further close event, even one arriving during that
        // call, does not ask again.
        closeHandled = true;
        stopDaemonWhenIdle();
    }
    event->accept();
    endProgram();
}

void TFormPrincipal::endProgram() {
    // Read at the end of FormCreate, which must not show the window after this point.
    ended = true;
    if (TrayIcon1)
        TrayIcon1->hide();
    QCoreApplication::quit();
}
