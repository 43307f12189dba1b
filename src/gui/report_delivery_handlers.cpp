// The run reports waiting to go out, seen from the window: the note on "Estado".
#include "gui/form_principal.h"

#include <QLabel>

void TFormPrincipal::connectReportOutbox() {
    connect(&program.reportOutbox, &ReportOutbox::pendingChanged, this, [this](qsizetype count) {
        LabelInformePendiente->setVisible(count > 0);
        LabelInformePendiente->setText(
            count == 1
                ? QStringLiteral("Hay un informe pendiente de enviar; se reintenta cada minuto.")
                : QStringLiteral("Hay %1 informes pendientes de enviar; se reintenta cada minuto.")
                      .arg(count));
    });
}
