#include "gui/form_principal.h"
#include "gui/handed_switches.h"
#include "gui/terminal_progress.h"
#include "gui/widget_dialogs.h"
#include "platform/instance_channel.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/terminal.h"
#include "platform/termination_signals.h"
#include "platform/user_folders.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace {

QStringList programArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    // A scheduled run has no display: no window can appear and messages go to stderr.
    const bool display = hasDisplay();
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = programArguments(argc, argv);
    const QString folder = programFolder();

    // A second start of the same program folder hands its arguments to the running one.
    InstanceChannel instance(folder);
    if (!instance.claim()) {
        const std::optional<int> status = instance.handOver(arguments, writeStandardErrorLine);
        return status.value_or(static_cast<int>(ExitStatus::OtherFailure));
    }
    StartOptions options;
    options.firstArgument = arguments.value(0);
    // An unattended start writes its messages to standard error even with a display: boxes
    // would go with the program, or wait for a click that nobody gives.
    if (display && !options.unattended())
        installWidgetDialogs();

    options.programFolder = folder;
    options.filesFolder = filesFolder(options.programFolder);
    options.trayAvailable = display && QSystemTrayIcon::isSystemTrayAvailable();
    if (display)
        options.trayAppeared = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    TFormPrincipal form(options);
    // With no instance running, a restore runs here and ends; beside one it is handed over.
    if (options.restoreCommand())
        return static_cast<int>(form.restoreWithoutWindow(arguments.mid(1)));
    attachTerminalProgress(form, options);
    InstanceServer server;
    serveHandedSwitches(server, form);
    if (!server.listen(instance.socketName()))
        writeStandardErrorLine(
            QStringLiteral("Quorvane no puede atender otros inicios de esta carpeta."));

    // A logout, a shutdown or Ctrl+C ends the program through its close.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &form,
                     [&form] { form.closeOnSignal(); });
    form.FormCreate();
    if (!form.programEnded())
        QApplication::exec();
    return static_cast<int>(form.exitStatus());
}
