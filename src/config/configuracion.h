#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The account provider's servers, the defaults of "url" and "urlnotificaciones".
inline constexpr char defaultWebDavUrl[] = "https://cloud.quorvane.example/seafdav";
inline constexpr char defaultNotificationUrl[] = "http://cloud.quorvane.example/mails/sendmail.php";

// Every setting of the program, loaded from and saved to the files in the program folder:
// "Quorvane.conf" (also the daemon's configuration, section "Quorvane"), "Quorvane.lst"
// (one folder per line) and "version.ini" (read only).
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
    bool recuperarPerdidas = true; // start one run for scheduled starts missed while off

    // Every field but `ruta` first takes its default, so a load that stops early leaves each
    // field with a value and `carpetas` empty. Throws ConversionError for an unreadable
    // "horaBackup" ("''x'' is not a valid time", the keys after it and the folder list are then
    // not read) and AppError for a folder list that cannot be opened.
    void cargarConfiguracion();
    // Throws AppError "Unable to write to ..." (the keys before stay written) or, after every
    // key was written, "Cannot create file ...". Returns true otherwise.
    bool guardarConfiguracion();

    QString settingsPath() const { return ruta + QStringLiteral("Quorvane.conf"); }
    QString folderListPath() const { return ruta + QStringLiteral("Quorvane.lst"); }
    QString versionPath() const { return ruta + QStringLiteral("version.ini"); }
    // One line per run, newest last (backup/run_history.h).
    QString historyPath() const { return ruta + QStringLiteral("Historial.jsonl"); }

  private:
    void setDefaults();
};
