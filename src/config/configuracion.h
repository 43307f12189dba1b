#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Every setting of the program, loaded from and saved to the files in `ruta`, the folder of
// the program's files: "Quorvane.conf" (also the daemon's configuration, section "Quorvane")
// and "Quorvane.lst" (one folder per line); and "version.ini" (read only) from the program's
// own folder, `rutaPrograma` (`ruta` when empty). The account and notification addresses start
// empty: the user types them in the window.
class TConfiguracion {
  public:
    QString ruta;
    QStringList carpetas;
    QString version;
    QString destinoremoto;
    QString urlnotificaciones;
    std::int32_t repetirbackup = 0;
    double horaBackups = 0; // fraction of a day
    std::uint8_t diasBackup = 0;
    QString usuario;
    QString equipo;
    bool actAutomaticas = false;
    QString bandwidth;
    QString tipo;
    QString url;
    QString vendor;
    QString loglevel;
    QString exclude;
    bool iniciarConSesion = false; // the tray program starts with the desktop session
    QString rutaPrograma;
    bool recuperarPerdidas = true;   // start one run for scheduled starts missed while off
    bool verificarTrasCopia = false; // verify a small sample after every scheduled run
    // Days the account keeps the copies a run replaces (backup/version_area.h); 0: none kept.
    int conservarVersiones = 30;
    // Why the last load could not read "Quorvane.conf" ("No se pudo leer Quorvane.conf: <reason>");
    // the settings then hold their defaults. Nothing when it was read, or is missing (a first
    // start).
    std::optional<QString> loadProblem;

    // Every field but `ruta` first takes its default, so a load that stops early leaves each
    // field with a value and `carpetas` empty. The keys and their defaults are in
    // config/setting_keys.h. Shows an error (platform/dialogs.h) for each thing read that no
    // run may use as it is: a computer name unfit for the account (config/computer_name.h), a
    // count that keeps its default, an entry of the folder list that is no full path (kept in
    // `carpetas`, so a save loses nothing; config/folder_list.h). A settings file that cannot be
    // read is kept in `loadProblem` and the load goes on. Throws ConversionError for an
    // unreadable "horaBackup" ("''x'' is not a valid time", once every other key and the folder
    // list are read; the time keeps its default) and AppError "No se pudo leer Quorvane.lst:
    // <reason>" for a folder list that cannot be read.
    void cargarConfiguracion();
    // Why no run can reach the account: the settings could not be read, or no server is set.
    std::optional<QString> accountProblem() const;
    // Throws AppError "Unable to write to ..." (the keys before stay written) or, after every
    // key was written, "Cannot create file ...". Returns true otherwise.
    bool guardarConfiguracion();

    QString settingsPath() const { return ruta + QStringLiteral("Quorvane.conf"); }
    QString folderListPath() const { return ruta + QStringLiteral("Quorvane.lst"); }
    QString versionPath() const {
        return (rutaPrograma.isEmpty() ? ruta : rutaPrograma) + QStringLiteral("version.ini");
    }
    // One line per run, newest last (backup/run_history.h).
    QString historyPath() const { return ruta + QStringLiteral("Historial.jsonl"); }
    // The files a verification found different, until a run sends them again (verify/mend_list.h).
    QString mendListPath() const { return ruta + QStringLiteral("Quorvane.reparar"); }
    // Where the verifications' round over the backup goes on.
    QString coveragePath() const { return ruta + QStringLiteral("Quorvane.cobertura"); }

  private:
    void setDefaults();
};
