#pragma once

#include "app/program.h"
#include "backup/run_manifest.h"
#include "restore/restore_plan.h"
#include "stats/run_progress.h"

#include <QIcon>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RunChart;
class RunHistoryUi;
class TStats;

// The main window of a normal start: the pages that show and edit what `program` holds, the
// tray, and the close. Its handlers, spread over the files named after what they handle, are
// short forwards to the program; its slots paint what the program signals.
class TFormPrincipal : public QWidget {
    Q_OBJECT
    // The history's page paints its controls; the weekday boxes are read and ticked as a mask.
    friend class RunHistoryUi;
    friend std::uint8_t daysMask(TFormPrincipal& form, std::uint8_t maskToSet);

  public:
    explicit TFormPrincipal(Program& program);
    ~TFormPrincipal() override;

    // The program's start sequence, the settings shown as soon as they are read; the window
    // opens when there is no tray to reach it from.
    void FormCreate();

    // What the window shows and drives.
    Program& program;

    // The window's pictures: the program's icon and the lamps of the jobs and runs.
    std::array<QIcon, 4> ImageList1;

    // Handlers
    void BOcultarClick();
    void BSalirClick();
    void Mostrar1Click();
    void Timer1Timer();
    void BBackupClick();
    void BGuardarClick();
    void BProbarConexionClick();

    // Settings page handlers (settings_pages.cpp)
    void BAddClick();
    void BBorrarClick();
    void CBTodoslosdiasClick();
    void CBLunesClick();
    void DTPHoraChange();
    void ERepetirChange();
    void EditUsuarioChange();
    void CBActualizacionesClick();
    void EBandwidthChange();
    void EExcludeChange();
    void EditServidorChange();
    void ENotificacionesChange();
    void CBIniciarSesionClick();
    void CBVerificarTrasCopiaClick();
    void SEVersionesChange();

    // Tray handlers (tray.cpp)
    void TrayIcon1Activated(int reason);
    void TimerBandejaTimer();
    void CBRecuperarClick();

    // Restore page handlers (restore_page.cpp)
    void BRestaurarClick();
    void TVRestaurarExpanded(QTreeWidgetItem* item);

    // Verification (verify_page.cpp), run by the program; its lines are shown under the list.
    void BVerificarClick();
    void BCopiarDeNuevoClick();

    // The run's progress on the status page and in the tray; painted at every tick of a run in
    // progress (run_progress_view.cpp).
    void showProgress(const TStats& stats);
    // The tray's picture and tooltip between runs; a run in progress lays its own over them.
    void setTrayRest(const QIcon& icon, const QString& toolTip);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The weekday boxes in the order of their bits in the weekday mask.
    std::array<QCheckBox*, 8> weekdayBoxes() const;
    void fillSettingsControls();
    // Run by "Guardar" before it changes anything: refuses addresses that cannot be stored
    // (throws) and puts the session start entry in place or removes it.
    void prepareSettingsSave();
    // Run by "Guardar" once the settings file is written: the daemon builds the account afresh
    // from it at its next use, so a new server, user or password counts at once.
    void useSavedAccount();
    // Fills the restore tree's first level (the computers) afresh and opens this computer's
    // folder.
    void loadRestoreTree();
    // The restore's moments on "Restaurar": the latest copy, then the runs that kept versions.
    void fillRestoreMoments();
    // What an account folder holds, or held at the moment chosen when a run recorded it.
    std::vector<AccountEntry> restoreTreeEntries(const QString& accountPath);
    // Shows "Copiar de nuevo ahora" while files wait to be sent again.
    void showMendState();

    // The controls, by the names tests and tools find them by (their object names).
    // Frame
    QWidget* PanelCabecera = nullptr;
    QLabel* Logo = nullptr;
    QLabel* LabelVersion = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QTabWidget* PGConfiguracion = nullptr;
    QWidget* TBCuenta = nullptr;
    QWidget* TBParametros = nullptr;
    QWidget* TSEstado = nullptr;
    QWidget* PanelPie = nullptr;
    QPushButton* BGuardar = nullptr;
    QPushButton* BOcultar = nullptr;
    QPushButton* BSalir = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Mostrar1 = nullptr;
    QAction* Salir1 = nullptr;
    QTimer* TimerBandeja = nullptr; // watches for a tray while there is none

    // "Backups"
    QLabel* LabelCarpetas = nullptr;
    QListWidget* ListBoxCarpetas = nullptr;
    QPushButton* BAdd = nullptr;
    QPushButton* BBorrar = nullptr;
    QPushButton* BBackup = nullptr;

    // "Programación"
    QCheckBox* CBTodoslosdias = nullptr;
    QCheckBox* CBLunes = nullptr;
    QCheckBox* CBMartes = nullptr;
    QCheckBox* CBMiercoles = nullptr;
    QCheckBox* CBJueves = nullptr;
    QCheckBox* CBViernes = nullptr;
    QCheckBox* CBSabado = nullptr;
    QCheckBox* CBDomingo = nullptr;
    QTimeEdit* DTPHora = nullptr;
    QLabel* LRepetir = nullptr;
    QLineEdit* ERepetir = nullptr;
    QCheckBox* CBRecuperar = nullptr;

    // "Cuenta"
    QLineEdit* EditEquipo = nullptr;
    QLineEdit* EditUsuario = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditServidor = nullptr;
    QPushButton* BProbarConexion = nullptr;

    // "Parametros"
    QCheckBox* CBActualizaciones = nullptr;
    QLineEdit* EBandwidth = nullptr;
    QLineEdit* EExclude = nullptr;
    QLineEdit* ENotificaciones = nullptr;
    QCheckBox* CBIniciarSesion = nullptr;
    QCheckBox* CBVerificarTrasCopia = nullptr;
    QSpinBox* SEVersiones = nullptr; // "Conservar versiones (días)"

    // "Estado"
    QLabel* LEstado1 = nullptr;
    QLabel* LEstado2 = nullptr;
    QLabel* LEstado3 = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* LVTrabajos = nullptr;
    QLabel* LabelTransfiriendo = nullptr;
    QPlainTextEdit* MemoTransfiriendo = nullptr;
    QLabel* LabelErrores = nullptr;
    QPlainTextEdit* MemoErrores = nullptr;
    // What the run's folders hold that cannot be copied (pipes, sockets, devices); shown only
    // when there is some.
    QLabel* LabelNoCopiados = nullptr;
    QPlainTextEdit* MemoNoCopiados = nullptr;
    // The run's progress under the labels, shown only while a run is in progress.
    QWidget* PanelProgreso = nullptr;
    QProgressBar* PBProgreso = nullptr;
    QLabel* LProgreso = nullptr;
    QLabel* LabelInformePendiente = nullptr; // shown while run reports wait to be delivered

    // "Restaurar" (restore_page.cpp)
    QWidget* TSRestaurar = nullptr;
    QTreeWidget* TVRestaurar = nullptr;
    QPushButton* BRestaurar = nullptr;
    QLabel* LRestaurar = nullptr;
    QComboBox* CBMomento = nullptr;      // "Última copia", or as a run left the account
    QLabel* LAlcanceRestaurar = nullptr; // how far back, and what the versions take
    // Each computer's run record as of the moment chosen, once read: the tree shows it.
    std::map<QString, std::optional<RunManifest>> treeRecords;
    // "Historial" (history_page.cpp)
    QWidget* TSHistorial = nullptr;
    QWidget* PanelGrafico = nullptr; // the box above the list that holds the chart
    RunChart* GraficoCopias = nullptr;
    QLabel* LHistorialAviso = nullptr;
    QLabel* LAlcanceHistorial = nullptr; // how far back, and what the versions take
    QTreeWidget* LVHistorial = nullptr;
    QPlainTextEdit* MemoInforme = nullptr;
    // Verification of the backup (verify_page.cpp), under the list of runs.
    QPushButton* BVerificar = nullptr;
    QLabel* LVerificar = nullptr;          // its progress, then what it found
    QPushButton* BCopiarDeNuevo = nullptr; // shown while files wait to be sent again

    void buildFrame();
    void buildBackupsPage();
    void buildSchedulePage();
    void buildAccountPage();
    void buildParametersPage();
    void buildStatusPage();
    void buildHistoryPage();
    QWidget* buildVerifyPanel();
    void connectHandlers();
    void connectSettingsHandlers();
    void connectTrayHandlers();
    void connectProgram();
    void connectBackupSession();
    void connectReportOutbox();
    void addJobEntry(const QString& caption, std::int64_t jobId, int image = 0);
    void setJobImage(std::int64_t jobId, int image);
    void buildRestorePage();
    void buildProgressPanel();
    void endProgress();
    void showTray();

    // Whether the tray shows the icon; a tray may appear after the start.
    bool trayAvailable = false;
    // The settings pages show the loaded settings; until then "Guardar" would store blanks.
    bool settingsShown = false;
    // The tray at rest, and the progress it shows over it while a run is in progress.
    QIcon trayRestIcon;
    QIcon trayRunningIcon;
    QString trayRestToolTip = QStringLiteral("Quorvane");
    std::optional<RunProgress> shownProgress;
};

// Runs a handler and shows any error it raises through the error report, so no exception
// crosses the event loop.
void reportErrors(const std::function<void()>& handler);
