// The run report on its way out, seen from the window: the address it goes to, the note on
// "Estado" while reports wait, and what a damaged file of kept reports is told as. The posts
// themselves run in the outbox, off the window's thread.
#include "gui/form_principal.h"
#include "platform/dialogs.h"

#include <QLabel>

ReportAddress TFormPrincipal::reportAddress() const {
    return {configuracion.urlnotificaciones, configuracion.usuario,
            PendingReports::fileIn(configuracion.ruta)};
}

void TFormPrincipal::connectReportOutbox() {
    connect(&reportOutbox, &ReportOutbox::pendingChanged, this, [this](qsizetype count) {
        LabelInformePendiente->setVisible(count > 0);
        LabelInformePendiente->setText(
            count == 1
                ? QStringLiteral("Hay un informe pendiente de enviar; se reintenta cada minuto.")
                : QStringLiteral("Hay %1 informes pendientes de enviar; se reintenta cada minuto.")
                      .arg(count));
    });
    connect(&reportOutbox, &ReportOutbox::noticesFound, this, [](const QStringList& notices) {
        for (const QString& notice : notices)
            showError(notice);
    });
}

void TFormPrincipal::startPendingReportRetries() {
    reportOutbox.startQuietRetries(retryPolicyFromEnvironment().quietInterval,
                                   [this] { return reportAddress(); });
}
