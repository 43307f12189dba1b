// The main window's life: creation, the start, showing and hiding, and the close.
#include "gui/form_principal.h"

#include "common/errors.h"
#include "gui/artwork.h"
#include "gui/history_page.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCloseEvent>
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

TFormPrincipal::TFormPrincipal(Program& shown)
    : program(shown), ImageList1(drawImageList()),
      trayAvailable(shown.startOptions().trayAvailable) {
    setObjectName(QStringLiteral("FormPrincipal"));
    buildFrame();
    connectHandlers();
    connectSettingsHandlers();
    connectTrayHandlers();
    connectProgram();
    connectBackupSession();
    connectReportOutbox();
    new RunHistoryUi(*this); // owned as a child: the history's page, the tray's rest look
    program.setWindowShown([this] { return isVisible(); });
    if (trayAvailable)
        TrayIcon1->show();
}

TFormPrincipal::~TFormPrincipal() {
    program.setWindowShown({});
}

void TFormPrincipal::connectHandlers() {
    connect(BOcultar, &QPushButton::clicked, this, [this] { BOcultarClick(); });
    connect(BSalir, &QPushButton::clicked, this, [this] { BSalirClick(); });
    connect(Salir1, &QAction::triggered, this, [this] { BSalirClick(); });
    connect(Mostrar1, &QAction::triggered, this, [this] { Mostrar1Click(); });
    connect(BBackup, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BBackupClick(); }); });
    connect(BGuardar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BGuardarClick(); }); });
    connect(BProbarConexion, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BProbarConexionClick(); }); });
}

void TFormPrincipal::connectProgram() {
    connect(&program, &Program::settingsLoaded, this, [this] { fillSettingsControls(); });
    // The program ends (an installer started, a signal): the window goes with it.
    connect(&program, &Program::programEnding, this, [this] {
        TimerBandeja->stop();
        TrayIcon1->hide();
        close();
    });
    connect(&program, &Program::mendListChanged, this, [this] { showMendState(); });
}

void TFormPrincipal::FormCreate() {
    program.start();
    if (program.ended())
        return;
    PageControl1->setCurrentIndex(0);
    // Without a tray the hidden window could not be reached.
    if (!trayAvailable)
        show();
}

void TFormPrincipal::Timer1Timer() {
    program.tick();
}

void TFormPrincipal::BOcultarClick() {
    // Hidden without a tray, the window could no longer be reached.
    if (trayAvailable)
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

void TFormPrincipal::closeEvent(QCloseEvent* event) {
    event->accept();
    program.close();
}
