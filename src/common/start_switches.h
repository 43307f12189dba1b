#pragma once

#include <QString>

// The switches a start of the program may be given as its first argument, read at the start and
// when a start is handed over, and written into the weekly task's command line.
inline const QString backupSwitch = QStringLiteral("/Backup");
inline const QString updateSwitch = QStringLiteral("/Actualiza");
inline const QString restoreSwitch = QStringLiteral("/Restaurar");
inline const QString verifySwitch = QStringLiteral("/Verificar");
