#pragma once

#include "app/backup_session.h"
#include "app/daemon_life.h"
#include "app/daemon_session.h"
#include "app/report_outbox.h"
#include "app/update_session.h"
#include "backup/exit_status.h"
#include "backup/report_delivery.h"
#include "backup/run_daemon.h"
#include "backup/run_outcome.h"
#include "common/start_switches.h"
#include "config/configuracion.h"
#include "rc/rclone_rc.h"
#include "stats/run_progress.h"
#include "verify/mend_list.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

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

// How this start of the program runs: its first argument and the surroundings that tests
// replace (the program folder, the folder of its files, whether a tray exists).
struct StartOptions {
    QString firstArgument;
    QString programFolder; // with a trailing "/"
    // Where the settings, folder list, credentials and logs live; the program folder when empty.
    QString filesFolder;
    bool trayAvailable = true;
    // Asked now and then while there is no tray, so a panel that starts after the program still
    // gets the icon; empty: no watching (unattended runs, tests).
    std::function<bool()> trayAppeared;
    // The time now; tests set a clock of their own (empty: the system's).
    std::function<QDateTime()> clock;
    // The daemon's port, given rather than chosen (tests and tools give a free one so that they
    // never meet the user's daemon); empty: the default port, or the one kept beside the files.
    std::optional<int> daemonPort;
    // How long the start waits for the daemon, and how long each call to it may take.
    std::chrono::milliseconds daemonStartLimit{30000};
    RcTimeLimits rcTimeLimits;

    // The one place that reads the switches of a start: "/Backup" runs a backup and ends,
    // "/Actualiza" checks for an update and ends, "/Restaurar" restores and "/Verificar" verifies
    // without the window.
    // Anything else is a normal start.
    bool unattendedBackup() const { return firstArgument == backupSwitch; }
    bool unattendedUpdate() const { return firstArgument == updateSwitch; }
    bool unattended() const { return unattendedBackup() || unattendedUpdate(); }
    bool restoreCommand() const { return firstArgument == restoreSwitch; }
    bool verifyCommand() const { return firstArgument == verifySwitch; }
};

// The main window: owner of the settings, the daemon client and the run state, and the hub
// whose handlers are spread over the files named after what they handle.
class TFormPrincipal : public QWidget {
    Q_OBJECT

  public:
    explicit TFormPrincipal(const StartOptions& options);
    ~TFormPrincipal() override;

    // The start sequence; errors of a step are reported and the remaining steps skipped.
    void FormCreate();
    // Whether the program has been told to end (possibly before the event loop runs).
    bool programEnded() const { return ended; }
    // The program is told to end from outside (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown,
    // Ctrl+C): a run in progress is stopped and recorded as interrupted, our daemon is stopped
    // whatever it runs, and the program ends through its close.
    void closeOnSignal();
    // How an unattended start or run ended, for the program's exit status (Good otherwise).
    ExitStatus exitStatus() const { return exitCode; }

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
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Mostrar1 = nullptr;
    QAction* Salir1 = nullptr;
    QTimer* TimerBandeja = nullptr; // watches for a tray while there is none
    std::array<QIcon, 4> ImageList1;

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
    QComboBox* CBMomento = nullptr; // "Última copia", or as a run left the account
    // "Historial" (history_page.cpp)
    QWidget* TSHistorial = nullptr;
    QWidget* PanelGrafico = nullptr; // the box above the list that holds the chart
    RunChart* GraficoCopias = nullptr;
    QLabel* LHistorialAviso = nullptr;
    QTreeWidget* LVHistorial = nullptr;
    QPlainTextEdit* MemoInforme = nullptr;
    // Verification of the backup (verify_page.cpp), under the list of runs.
    QPushButton* BVerificar = nullptr;
    QLabel* LVerificar = nullptr;          // its progress, then what it found
    QPushButton* BCopiarDeNuevo = nullptr; // shown while files wait to be sent again
    // The run history: its file, its page, the tray's last-backup state, missed runs caught up.
    RunHistoryUi* historial = nullptr;

    // Program state
    QString ruta;     // the program's folder: the executable and the daemon's
    QString archivos; // the folder of the program's files (settings, credentials, logs)
    TConfiguracion configuracion;
    TRcloneRC rclone;
    // The daemon's start and stop, and the typed calls to it, through `rclone`.
    DaemonLife daemonLife{rclone};
    DaemonSession daemonSession{rclone};
    // The backup run: its jobs, report and end; the window paints what it signals.
    BackupSession backupSession{rclone, daemonSession};
    bool backupInProgress() const { return backupSession.inProgress(); }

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

    // Restore page handlers and the restore switch (restore_page.cpp)
    void BRestaurarClick();
    void TVRestaurarExpanded(QTreeWidgetItem* item);
    // Fills the tree's first level (the computers) afresh and opens this computer's folder.
    void loadRestoreTree();
    // The restore's moments on "Restaurar": the latest copy, then the runs that kept versions.
    void fillRestoreMoments();
    // "/Restaurar <folder> <target> [AAAA-MM-DD[ HH:MM]]": restores this computer's copy of the
    // folder into <target>/<its name>, as it is or as it was at that date, waiting for the
    // copy; every line of progress goes to `lineSink`.
    ExitStatus runRestore(const QStringList& arguments,
                          const std::function<void(const QString&)>& lineSink);
    // The same switch in a program started for it: no window, the daemon started as the start
    // sequence starts it and stopped when idle, the lines on standard error.
    ExitStatus restoreWithoutWindow(const QStringList& arguments);

    // Verification (verify_page.cpp): the folders compared with their copies on the account, a
    // sample of `sampleBound` bytes compared byte by byte; its lines go to `lineSink` and to the
    // page, its result to the history and the files that differ to the mend list.
    void BVerificarClick();
    void BCopiarDeNuevoClick();
    ExitStatus runVerification(std::int64_t sampleBound,
                               const std::function<void(const QString&)>& lineSink);
    // "/Verificar" in a program started for it: no window, the lines on standard error.
    ExitStatus verifyWithoutWindow();
    // After a scheduled run without errors, when "Verificar tras cada copia programada" is ticked:
    // a verification with a small sample.
    void verifyAfterScheduledRun(const RunOutcome& run);
    // Shows "Copiar de nuevo ahora" while files wait to be sent again.
    void showMendState();

    // Operations that other parts of the window call.
    // Starts a backup run as the "Backup" button does; false when none was started.
    bool startBackupRun(RunTrigger trigger);
    // The run reports on their way out, off the window's thread.
    ReportOutbox reportOutbox;
    ReportAddress reportAddress() const;
    // Gives "Ancho de banda" to the daemon; a refused value is shown as an error.
    void applyBandwidth();
    // Kept run reports (report_delivery_handlers.cpp): quiet tries about once a minute.
    void startPendingReportRetries();
    void connectReportOutbox();
    // Starts an update check, whose waits for the site run off this thread; `finished` gets
    // how it ended, after a started installer with the program ending.
    void checkUpdates(bool silent, const UpdateSession::Finished& finished);
    // "/Actualiza": the check, its error on standard error, the exit status, and the end.
    void runUnattendedUpdate();
    // The silent check, here or handed over by another start; what went wrong goes to `say`,
    // the exit status to `finished`.
    void silentUpdateCheck(const std::function<void(const QString&)>& say,
                           const std::function<void(ExitStatus)>& finished);
    void fillSettingsControls();
    // Run by "Guardar" before it changes anything: refuses addresses that cannot be stored
    // (throws) and puts the session start entry in place or removes it.
    void prepareSettingsSave();
    // Run by "Guardar" once the settings file is written: the daemon builds the account afresh
    // from it at its next use, so a new server, user or password counts at once.
    void useSavedAccount();
    // The run's progress on the status page, in the tray and to runProgressed; painted at every
    // tick of a run in progress (run_progress_view.cpp).
    void showProgress(const TStats& stats);
    // The tray's picture and tooltip between runs; a run in progress lays its own over them.
    void setTrayRest(const QIcon& icon, const QString& toolTip);

  Q_SIGNALS:
    // Once per run, when its report has been handed on.
    void runEnded(const RunOutcome& outcome);
    // Once per restore job of this window, when the monitor tick sees it end (for the history).
    void restoreEnded(const QString& accountPath, bool success, const QString& error,
                      const QDateTime& started);
    // Once per verification, with its line of the history.
    void verificationEnded(const RunOutcome& outcome);
    // At every tick while a run is in progress, with the daemon's statistics.
    void runProgressed(const TStats& stats);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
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
    void runStartSequence();
    void loadSettings();
    // Our daemon on our port, started (after an idle one was stopped) and answering.
    void connectDaemon();
    // A switch's work with no window (a restore, a verification): the settings, the daemon as
    // the start sequence starts it, `work`, its errors on standard error, and the close.
    ExitStatus runWithoutWindow(const std::function<ExitStatus()>& work);
    void failStart(const QString& message, ExitStatus status);
    void endWithoutClosing(ExitStatus status);
    void endProgram();
    void runTick();
    void connectBackupSession();
    // Records the run and sends its report; once the report is delivered or kept, the run's end
    // is handed on with its status, and then what went wrong is shown.
    void handOnRunEnd(RunOutcome outcome);
    void finishRunEnd(const RunOutcome& outcome, const QStringList& messages);
    void addJobEntry(const QString& caption, std::int64_t jobId, int image = 0);
    void setJobImage(std::int64_t jobId, int image);
    void buildRestorePage();
    void pollRestoreJobs();
    void trackRestoreJob(std::int64_t jobId, const QString& accountPath, const QString& kept = {});
    void buildProgressPanel();
    void endProgress();
    void showTray();
    // Starts a daemon in place of a lost one; what went wrong, or a null text.
    QString restartLostDaemon();
    bool daemonGone() const;
    void endUnattendedRun(ExitStatus status);
    void followBandwidthTimetable();

    StartOptions options;
    bool ended = false;
    bool closeHandled = false;
    // The settings pages show the loaded settings; until then "Guardar" would store blanks.
    bool settingsShown = false;
    ExitStatus exitCode = ExitStatus::Good;

    // The tick: whether one is under way, the last tick error shown, and whether a lost
    // daemon has been started again since the last good tick.
    bool tickRunning = false;
    QString shownTickError;
    bool lostDaemonRestarted = false;

    // Restore jobs, apart from any backup run: job id to the account path restored and when.
    struct RestoreJob {
        QString accountPath;
        QDateTime started;
        QString kept; // what its end line says of existing files left alone
    };
    std::map<std::int64_t, RestoreJob> restoreJobs;
    bool verificando = false;
    // The tray at rest, and the progress it shows over it while a run is in progress.
    QIcon trayRestIcon;
    QIcon trayRunningIcon;
    QString trayRestToolTip = QStringLiteral("Quorvane");
    std::optional<RunProgress> shownProgress;
    // Update checks; one under way is waited for when the window goes.
    UpdateSession updates;
};

// Runs a handler and shows any error it raises through the error report, so no exception
// crosses the event loop.
void reportErrors(const std::function<void()>& handler);
// Lets the window's events run for a moment while a restore or a verification is waited for.
void pauseWithEvents();
