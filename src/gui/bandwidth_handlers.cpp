// "Ancho de banda" given to the daemon, live, following its timetable through the day; what the
// daemon refuses is shown.
#include "gui/form_principal.h"
#include "platform/dialogs.h"

namespace {

void showUnlessEmpty(const QString& message) {
    if (!message.isEmpty())
        showError(message);
}

} // namespace

void TFormPrincipal::applyBandwidth() {
    showUnlessEmpty(
        daemonSession.applyBandwidth(configuracion.bandwidth, QDateTime::currentDateTime()));
}

void TFormPrincipal::followBandwidthTimetable() {
    showUnlessEmpty(daemonSession.followBandwidthTimetable(QDateTime::currentDateTime()));
}
