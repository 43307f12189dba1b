// "Guardar": the scheduled task, the account password for the daemon, the settings files.
#include "app/form_principal.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "settings/password_request.h"
#include "settings/schedule_command.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>

// Registers the task, then hands over the password, then writes the settings. An exception caught
// in the password step is shown, but the settings are still saved.
void TFormPrincipal::BGuardarClick() {
    prepareSettingsSave();
    // Monday first, as buildScheduleCommand pairs each position with its day code; swapping two
    // boxes would schedule the wrong day.
    const std::array<bool, 7> weekdays{CBLunes->isChecked(),     CBMartes->isChecked(),
                                       CBMiercoles->isChecked(), CBJueves->isChecked(),
                                       CBViernes->isChecked(),   CBSabado->isChecked(),
                                       CBDomingo->isChecked()};
    runProcess(
        buildScheduleCommand(weekdays, DTPHora->time(), programPath(), configuracion.repetirbackup),
        true, false);

    // An empty box sends no request, so saving other settings does not replace the daemon's
    // password with an empty one.
    if (!EditPassword->text().isEmpty()) {
        try {
            // Sent as built: the password's escapes and backslashes must reach the daemon.
            MemoTransfiriendo->setPlainText(rclone.rcVerbatim(
                QStringLiteral("config/password"), buildPasswordRequest(EditPassword->text())));
        } catch (const std::exception&) {
            showError(QStringLiteral("Error al guardar la contraseña."));
        }
    }

    // The saved account is taken up only once guardarConfiguracion reports success.
    if (configuracion.guardarConfiguracion()) {
        useSavedAccount();
        showInformation(QStringLiteral("Configuración guardada."));
    }
}
