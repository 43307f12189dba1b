/*
 * Prepares the Qt application, gathers the start options and hands control to one form, whose
 * exitStatus becomes the process's exit code. "/Restaurar" returns its own status instead, without
 * FormCreate or the event loop.
 */
#include "app/form_principal.h"
#include "app/widget_dialogs.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/user_folders.h"

#include <QApplication>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    // A scheduled run has no display: no window can appear and messages go to stderr.
    const bool display = hasDisplay();
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that.
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (display)
        installWidgetDialogs();

    StartOptions options;
    options.firstArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    options.programFolder = programFolder();
    options.filesFolder = filesFolder(options.programFolder);
    options.trayAvailable = display && QSystemTrayIcon::isSystemTrayAvailable();
    if (display)
        options.trayAppeared = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    TFormPrincipal form(options);
    if (options.firstArgument == QStringLiteral("/Restaurar"))
        return static_cast<int>(form.restoreWithoutWindow(QCoreApplication::arguments().mid(2)));
    form.FormCreate();
    // A quit asked for before exec() is lost, so a start that has already ended must not enter the
    // loop.
    if (!form.programEnded())
        QApplication::exec();
    return static_cast<int>(form.exitStatus);
}
