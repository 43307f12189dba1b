// "Ancho de banda" applied to the daemon, live.
#include "app/form_principal.h"
#include "backup/run_daemon.h"
#include "platform/dialogs.h"
#include "settings/bandwidth_request.h"

bool TFormPrincipal::applyBandwidth() {
    try {
        // Sent as built: the body is JSON already.
        rclone.rcVerbatim(QStringLiteral("core/bwlimit"),
                          bandwidthRequestBody(configuracion.bandwidth));
        return true;
    } catch (const AppError& error) {
        showError(bandwidthRefusedMessage(configuracion.bandwidth, daemonErrorText(error)));
        return false;
    }
}
