// "Ancho de banda" applied to the daemon, live, following a timetable through the day.
#include "backup/run_daemon.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "settings/bandwidth_request.h"

bool TFormPrincipal::applyBandwidth() {
    return applyBandwidthText(configuracion.bandwidth);
}

// The daemon of 1.60 takes no timetable, only one rate: the tick hands it the next entry's
// rate when that entry starts. Edits not saved yet play no part.
void TFormPrincipal::followBandwidthTimetable() {
    if (appliedBandwidthText.isNull() ||
        bandwidthRateAt(appliedBandwidthText, QDateTime::currentDateTime()) == appliedBandwidthRate)
        return;
    applyBandwidthText(appliedBandwidthText);
}

bool TFormPrincipal::applyBandwidthText(const QString& bandwidth) {
    // Remembered before the call: a refused value is reported once, not at every tick.
    appliedBandwidthText = bandwidth;
    appliedBandwidthRate = bandwidthRateAt(bandwidth, QDateTime::currentDateTime());
    try {
        daemonSession.setBandwidth(appliedBandwidthRate);
        return true;
    } catch (const ProtocolError& refused) {
        showError(bandwidthRefusedMessage(bandwidth, daemonErrorText(refused)));
    } catch (const SocketError&) {
        // No daemon runs: the stored value is given to the next one when it answers.
    } catch (const AppError& error) {
        showError(bandwidthNotAppliedMessage(bandwidth, error.message()));
    }
    return false;
}
