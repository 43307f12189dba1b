// "Guardar": the scheduled task, the account password and the bandwidth for the daemon, the
// settings files.
#include "gui/form_principal.h"
#include "platform/command_result.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "settings/schedule_command.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace {

// The scheduler command edits the user's crontab; it never takes long.
constexpr int scheduleLimitMs = 60000;

} // namespace

void TFormPrincipal::BGuardarClick() {
    prepareSettingsSave();
    const std::array<bool, 7> weekdays{CBLunes->isChecked(),     CBMartes->isChecked(),
                                       CBMiercoles->isChecked(), CBJueves->isChecked(),
                                       CBViernes->isChecked(),   CBSabado->isChecked(),
                                       CBDomingo->isChecked()};
    // A failed step is shown and the others still run. A program path that cron would not run
    // as it is is never written into the crontab.
    const QString programFile = programPath();
    const std::optional<QString> pathProblem = scheduleProgramPathProblem(programFile);
    const QString scheduleFailure =
        pathProblem ? *pathProblem
                    : scheduleFailureMessage(runCommandForResult(
                          buildScheduleCommand(weekdays, DTPHora->time(), programFile,
                                               program.configuracion.repetirbackup),
                          scheduleLimitMs));
    if (!scheduleFailure.isEmpty())
        showError(scheduleFailure);

    // A value the daemon refuses is still stored as typed.
    program.applyBandwidth();

    // The remote must be in the settings file (its type above all) before the daemon is given
    // its password: the daemon stores it into that remote and refuses a remote it cannot find.
    if (!program.configuracion.guardarConfiguracion())
        return;
    if (!EditPassword->text().isEmpty()) {
        try {
            MemoTransfiriendo->setPlainText(
                program.daemonSession.setAccountPassword(EditPassword->text()));
        } catch (const std::exception&) {
            showError(QStringLiteral("Error al guardar la contraseña."));
        }
    }
    useSavedAccount();
    if (scheduleFailure.isEmpty())
        showInformation(QStringLiteral("Configuración guardada."));
    else
        showInformation(QStringLiteral(
            "Configuración guardada, pero la copia programada no se ha registrado."));
}
