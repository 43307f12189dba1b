#include "config/configuracion.h"

#include "common/errors.h"
#include "config/folder_list.h"
#include "config/time_text.h"
#include "platform/ini_file.h"
#include "platform/system_info.h"

#include <algorithm>

namespace {

const QString section = QStringLiteral("Quorvane");

} // namespace

void TConfiguracion::setDefaults() {
    carpetas.clear();
    version.clear();
    destinoremoto.clear();
    equipo.clear();
    tipo = QStringLiteral("webdav");
    url.clear();
    vendor = QStringLiteral("other");
    usuario.clear();
    loglevel = QStringLiteral("NOTICE");
    diasBackup = 0;
    horaBackups = 0;
    urlnotificaciones.clear();
    actAutomaticas = false;
    bandwidth = QStringLiteral("0");
    exclude = QStringLiteral("*.{iso,exe}");
    repetirbackup = 0;
    iniciarConSesion = false;
    recuperarPerdidas = true;
    verificarTrasCopia = false;
    conservarVersiones = 30;
}

// Each key reads with its field's default as the value for a missing key.
void TConfiguracion::cargarConfiguracion() {
    setDefaults();

    equipo = computerName();
    destinoremoto = QStringLiteral("Quorvane:") + equipo + u'/';

    version = IniFile(versionPath()).readString(section, QStringLiteral("version"), QString());

    const IniFile ini(settingsPath());
    tipo = ini.readString(section, QStringLiteral("type"), tipo);
    url = ini.readString(section, QStringLiteral("url"), url);
    vendor = ini.readString(section, QStringLiteral("vendor"), vendor);
    usuario = ini.readString(section, QStringLiteral("user"), usuario);
    loglevel = ini.readString(section, QStringLiteral("loglevel"), loglevel);
    diasBackup = static_cast<std::uint8_t>(
        ini.readInteger(section, QStringLiteral("dias"), diasBackup) & 0xFF);
    const QString hora =
        ini.readString(section, QStringLiteral("horaBackup"), QStringLiteral("00:00:00"));
    const std::optional<double> time = parseTimeText(hora);
    horaBackups = time.value_or(horaBackups);
    urlnotificaciones =
        ini.readString(section, QStringLiteral("urlnotificaciones"), urlnotificaciones);
    actAutomaticas =
        ini.readInteger(section, QStringLiteral("actautomaticas"), actAutomaticas ? 1 : 0) != 0;
    bandwidth = ini.readString(section, QStringLiteral("bandwidth"), bandwidth);
    exclude = ini.readString(section, QStringLiteral("exclude"), exclude);
    repetirbackup = ini.readInteger(section, QStringLiteral("repetir"), repetirbackup);
    iniciarConSesion = ini.readInteger(section, QStringLiteral("iniciosesion"), 0) != 0;
    recuperarPerdidas =
        ini.readInteger(section, QStringLiteral("recuperar"), recuperarPerdidas ? 1 : 0) != 0;
    verificarTrasCopia = ini.readInteger(section, QStringLiteral("verificar"), 0) != 0;
    // A negative count by hand keeps none, as 0 does.
    conservarVersiones =
        std::max(0, ini.readInteger(section, QStringLiteral("versiones"), conservarVersiones));

    carpetas = readFolderList(folderListPath());

    // An unreadable time is reported only once every other setting is read: stopping at it
    // would leave defaults that the next "Guardar" writes over the user's folders and keys.
    if (!time)
        throw ConversionError(QStringLiteral("''") + hora +
                              QStringLiteral("'' is not a valid time"));
}

bool TConfiguracion::guardarConfiguracion() {
    const IniFile ini(settingsPath(), FileAccess::OwnerOnly);
    ini.writeString(section, QStringLiteral("type"), tipo);
    ini.writeString(section, QStringLiteral("url"), url);
    ini.writeString(section, QStringLiteral("vendor"), QStringLiteral("other"));
    ini.writeString(section, QStringLiteral("user"), usuario);
    ini.writeString(section, QStringLiteral("dias"), QString::number(diasBackup));
    ini.writeString(section, QStringLiteral("horaBackup"), formatTimeText(horaBackups));
    ini.writeString(section, QStringLiteral("urlnotificaciones"), urlnotificaciones);
    ini.writeString(section, QStringLiteral("actautomaticas"),
                    actAutomaticas ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(section, QStringLiteral("bandwidth"), bandwidth);
    ini.writeString(section, QStringLiteral("loglevel"), loglevel);
    ini.writeString(section, QStringLiteral("exclude"), exclude);
    ini.writeString(section, QStringLiteral("repetir"), QString::number(repetirbackup));
    ini.writeString(section, QStringLiteral("iniciosesion"),
                    iniciarConSesion ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(section, QStringLiteral("recuperar"),
                    recuperarPerdidas ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(section, QStringLiteral("verificar"),
                    verificarTrasCopia ? QStringLiteral("1") : QStringLiteral("0"));
    ini.writeString(section, QStringLiteral("versiones"), QString::number(conservarVersiones));

    writeFolderList(folderListPath(), carpetas);
    return true;
}
