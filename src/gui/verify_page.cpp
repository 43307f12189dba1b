// "Verificar" on "Historial", and "Copiar de nuevo ahora" while a verification has left files to
// be sent again.
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "verify/verify_sample.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The panel is returned without a parent, so the caller has to place it in a layout or window that
// will own it. The buttons and the label become its children through the layout.
QWidget* TFormPrincipal::buildVerifyPanel() {
    auto* panel = new QWidget;
    BVerificar = new QPushButton(QStringLiteral("Verificar"));
    BVerificar->setObjectName(QStringLiteral("BVerificar"));
    BVerificar->setToolTip(QStringLiteral("Compara las carpetas con su copia en la cuenta"));
    BCopiarDeNuevo = new QPushButton(QStringLiteral("Copiar de nuevo ahora"));
    BCopiarDeNuevo->setObjectName(QStringLiteral("BCopiarDeNuevo"));
    // Stays hidden until showMendState() finds files waiting.
    BCopiarDeNuevo->hide();
    LVerificar = new QLabel;
    LVerificar->setObjectName(QStringLiteral("LVerificar"));
    LVerificar->setWordWrap(true);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(LVerificar, 1);
    layout->addWidget(BCopiarDeNuevo);
    layout->addWidget(BVerificar);
    connect(BVerificar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BVerificarClick(); }); });
    connect(BCopiarDeNuevo, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BCopiarDeNuevoClick(); }); });
    // The label holds the latest verification line, which BVerificarClick() later reads back for
    // its message.
    connect(&program, &Program::verificationLine, LVerificar, &QLabel::setText);
    connect(&program, &Program::verifyingChanged, BVerificar,
            [this](bool verifying) { BVerificar->setEnabled(!verifying); });
    return panel;
}

void TFormPrincipal::BVerificarClick() {
    // The callback drops its text, as the label is already fed by the verificationLine signal.
    const ExitStatus status = program.runVerification(fullSampleBound, [](const QString&) {});
    // These two results also get a message box repeating the label; with other results the label
    // alone tells the user.
    if (status == ExitStatus::NothingToDo || status == ExitStatus::OtherFailure)
        showInformation(LVerificar->text());
}

void TFormPrincipal::BCopiarDeNuevoClick() {
    // Starts the same backup as the ordinary button, not a special run for the waiting files.
    BBackupClick();
}

// Needs buildVerifyPanel() to have run, since it creates the button. With 3 files waiting the
// button appears and its tooltip says 3; with 0 it is hidden.
void TFormPrincipal::showMendState() {
    const std::size_t waiting = program.mendCount();
    BCopiarDeNuevo->setVisible(waiting > 0);
    BCopiarDeNuevo->setToolTip(
        QStringLiteral("%1 archivos se enviarán de nuevo en la próxima copia").arg(waiting));
}
