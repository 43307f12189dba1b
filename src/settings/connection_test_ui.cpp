// "Probar Conexión": the account holds a folder for this computer.
#include "app/form_principal.h"
#include "platform/dialogs.h"

void TFormPrincipal::BProbarConexionClick() {
    try {
        // The empty "remote" asks for the root of "Quorvane:", so the reply lists the account's
        // top level.
        const QString listing = rclone.rc(QStringLiteral("operations/list"),
                                          QStringLiteral("{\"fs\":\"Quorvane:\",\"remote\":\"\"}"));
        const QString& equipo = configuracion.equipo;
        // Every text contains the empty one, so without the first test an unset equipo would count
        // as found.
        if (!equipo.isEmpty() && listing.contains(equipo))
            showInformation(QStringLiteral("Conexion correcta."));
        else
            showInformation(QStringLiteral(
                "Error de conexion. No existe cuenta para este equipo en la cuenta del usuario"));
    } catch (const AppError& error) {
        showInformation(QStringLiteral("Error de conexion. ERROR: ") + error.message());
    }
}
