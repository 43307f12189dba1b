// Handing the run report to the notification endpoint.
#include "app/form_principal.h"
#include "backup/notification.h"

bool TFormPrincipal::sendNotification(const QString& report) {
    // An empty address means the user wants no notification.
    if (configuracion.urlnotificaciones.isEmpty())
        return true;
    ::sendNotification(configuracion.urlnotificaciones, configuracion.usuario, report);
    return true;
}
