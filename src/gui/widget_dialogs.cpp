#include "gui/widget_dialogs.h"

#include "platform/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// A message holds nothing up: the box stays until it is closed while the program goes on (a
// run's end, a start handed over), and it goes when closed.
void messageBox(QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace

void installWidgetDialogs() {
    DialogHooks& hooks = dialogHooks();
    hooks.information = [](const QString& text) { messageBox(QMessageBox::NoIcon, text); };
    hooks.error = [](const QString& text) { messageBox(QMessageBox::Critical, text); };
    hooks.question = [](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    hooks.pickFolder = [](const QString& caption) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, caption, QString(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
}
