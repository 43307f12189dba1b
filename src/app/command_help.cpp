/*
 * Builds the Spanish usage text and the version line as plain strings and leaves printing to the
 * caller. The switch names come from shared constants and the exit numbers from the ExitStatus
 * enum, so the help follows a change to either. The meanings beside those numbers are written by
 * hand and must be kept in step with the enum.
 */
#include "app/command_help.h"

#include "backup/exit_status.h"
#include "common/start_switches.h"

namespace {

// The number is filled in first and `meaning` last, so a percent sign in `meaning` is never taken
// for a placeholder.
QString statusLine(ExitStatus status, const QString& meaning) {
    return QStringLiteral("  %1  %2\n").arg(static_cast<int>(status)).arg(meaning);
}

} // namespace

// A width of -30 pads on the right to 30 columns but never cuts: the restore entry adds 20
// characters to its switch, so a switch over 10 would push its description out of line. There the
// second arg() fills both %2 with 30 spaces, which indents the continuation lines. The two folders
// go in through one arg() call, so a path that itself contains "%2" is shown unchanged.
QString helpText(const QString& programFolder, const QString& filesFolder) {
    return QStringLiteral(
               "Uso: quorvane [%1 | %2 <carpeta> <destino> [<fecha>] | %3 | %4 | %5 | %6]\n\n")
               .arg(backupSwitch, restoreSwitch, verifySwitch, updateSwitch, helpOption,
                    versionOption) +
           QStringLiteral(
               "Sin opciones, Quorvane queda en la bandeja del sistema. Si ya está en marcha,\n"
               "un nuevo inicio le pasa su opción y muestra lo que hace.\n\n") +
           QStringLiteral("  %1  copia ahora todas las carpetas de la lista y termina\n")
               .arg(backupSwitch, -30) +
           QStringLiteral("  %1  restaura la copia de <carpeta> en <destino>/<su nombre>,\n"
                          "  %2  sin sobrescribir ningún archivo; con <fecha>\n"
                          "  %2  (AAAA-MM-DD o \"AAAA-MM-DD HH:MM\"), como estaba entonces\n")
               .arg(restoreSwitch + QStringLiteral(" <carpeta> <destino>"), -30)
               .arg(QString(), -30) +
           QStringLiteral("  %1  compara las carpetas con su copia en la cuenta y termina\n")
               .arg(verifySwitch, -30) +
           QStringLiteral("  %1  busca una versión nueva, la instala y termina\n")
               .arg(updateSwitch, -30) +
           QStringLiteral("  %1  muestra esta ayuda\n").arg(helpOption, -30) +
           QStringLiteral("  %1  muestra la versión\n\n").arg(versionOption, -30) +
           QStringLiteral("Estado de salida de %1, %2, %3 y %4:\n")
               .arg(backupSwitch, restoreSwitch, verifySwitch, updateSwitch) +
           statusLine(ExitStatus::Good, QStringLiteral("todo fue bien")) +
           statusLine(ExitStatus::JobErrors,
                      QStringLiteral("la copia terminó con errores en algún trabajo, o la "
                                     "verificación encontró diferencias")) +
           statusLine(ExitStatus::ReportNotSent,
                      QStringLiteral("el informe no se pudo enviar (queda pendiente)")) +
           statusLine(ExitStatus::DaemonUnavailable,
                      QStringLiteral("el servicio de copias (rclone) no arrancó o no respondió")) +
           statusLine(ExitStatus::NothingToDo,
                      QStringLiteral("nada que hacer (sin carpetas, sin servidor o la carpeta "
                                     "no está en la cuenta)")) +
           statusLine(ExitStatus::OtherFailure, QStringLiteral("cualquier otro fallo")) +
           QStringLiteral("\nArchivos:\n  programa:  %1\n  "
                          "configuración, carpetas, historial e informes pendientes:  %2\n")
               .arg(programFolder, filesFolder);
}

// QUORVANE_VERSION must be a quoted string literal, since it is joined to its neighbours at
// compile time.
QString versionText() {
    return QStringLiteral("Quorvane " QUORVANE_VERSION "\n");
}
