#include "gui/widget_dialogs.h"

#include "platform/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

void messageBox(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    box.exec();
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
