// "Probar Conexión": the account holds a folder for this computer.
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "settings/connection_test.h"

void TFormPrincipal::BProbarConexionClick() {
    try {
        // rclone keeps a connection per remote: without this it would answer for the user
        // and password it read first, not for the saved ones.
        program.daemonSession.forgetAccount();
        if (listingHoldsFolder(program.daemonSession.listAccountTop(),
                               program.configuracion.equipo))
            showInformation(QStringLiteral("Conexion correcta."));
        else
            showInformation(QStringLiteral(
                "Error de conexion. No existe cuenta para este equipo en la cuenta del usuario"));
    } catch (const AppError& error) {
        showInformation(QStringLiteral("Error de conexion. ERROR: ") +
                        connectionFailureText(error));
    }
}
