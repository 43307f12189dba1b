#include "config/configuracion.h"

#include "common/errors.h"
#include "config/computer_name.h"
#include "config/folder_list.h"
#include "config/setting_keys.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/system_info.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString section = QStringLiteral("Quorvane");

// Why a file of the settings that is there cannot be read; nothing when it can, or is missing.
std::optional<QString> unreadableProblem(const QString& path) {
    const QFileInfo info(path);
    QString reason;
    if (!info.exists())
        return std::nullopt;
    if (info.isDir()) {
        reason = QStringLiteral("es una carpeta");
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return std::nullopt;
        reason = file.errorString();
    }
    return QStringLiteral("No se pudo leer %1: %2").arg(info.fileName(), reason);
}

} // namespace

void TConfiguracion::setDefaults() {
    carpetas.clear();
    version.clear();
    destinoremoto.clear();
    equipo.clear();
    for (const SettingKey& key : settingKeys())
        applyDefault(*this, key);
}

// Each key reads with its default as the value for a missing key.
void TConfiguracion::cargarConfiguracion() {
    setDefaults();

    equipo = computerName();
    destinoremoto = QStringLiteral("Quorvane:") + equipo + u'/';

    version = IniFile(versionPath()).readString(section, QStringLiteral("version"), QString());

    // What no run may use as it is is said, each on its own; the load goes on.
    if (const std::optional<QString> nameProblem = computerNameProblem(equipo))
        showError(*nameProblem);

    // Unread, every key keeps its default; the callers say why instead of what is missing.
    loadProblem = unreadableProblem(settingsPath());
    const IniFile ini(settingsPath());
    std::optional<QString> problem;
    for (const SettingKey& key : settingKeys()) {
        const QString text = ini.readString(section, QString::fromLatin1(key.name),
                                            QString::fromLatin1(key.defaultText));
        const std::optional<QString> unread = readSetting(*this, key, text);
        if (!problem)
            problem = unread;
        if (const std::optional<QString> defaulted = countProblem(key, text))
            showError(*defaulted);
    }

    if (const std::optional<QString> unread = unreadableProblem(folderListPath()))
        throw AppError(*unread);
    carpetas = readFolderList(folderListPath());
    for (const QString& folder : carpetas)
        if (const std::optional<QString> refused = folderEntryProblem(folder))
            showError(*refused);

    // An unreadable time is reported only once every other setting is read: stopping at it
    // would leave defaults that the next "Guardar" writes over the user's folders and keys.
    if (problem)
        throw ConversionError(*problem);
}

std::optional<QString> TConfiguracion::accountProblem() const {
    if (loadProblem)
        return loadProblem;
    if (url.trimmed().isEmpty())
        return QStringLiteral("Indique el servidor de la cuenta.");
    return std::nullopt;
}

bool TConfiguracion::guardarConfiguracion() {
    const IniFile ini(settingsPath(), FileAccess::OwnerOnly);
    for (const SettingKey& key : settingKeys())
        ini.writeString(section, QString::fromLatin1(key.name), settingText(*this, key));

    writeFolderList(folderListPath(), carpetas);
    return true;
}
