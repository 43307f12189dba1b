#include "app/backup_trigger.h"
#include "app/command_help.h"
#include "app/handed_switches.h"
#include "app/program.h"
#include "app/terminal_progress.h"
#include "gui/form_principal.h"
#include "gui/widget_dialogs.h"
#include "platform/instance_channel.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "platform/terminal.h"
#include "platform/termination_signals.h"
#include "platform/user_folders.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <memory>

namespace {

QStringList programArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// This start's claim on the program folder's instance channel.
struct ChannelClaim {
    std::unique_ptr<InstanceChannel> channel; // held: this start is the running instance
    std::optional<int> handedStatus;          // handed over: the running instance's status
};

// A start beside a running instance of the same program folder hands its arguments over. A
// channel that cannot be verified as the user's own gets nothing handed to it and blocks
// nothing: this start then runs by itself.
ChannelClaim claimInstanceChannel(const QString& folder, const QString& files,
                                  const QStringList& arguments) {
    ChannelClaim claim;
    try {
        auto channel = std::make_unique<InstanceChannel>(folder, instanceChannelFolder(files));
        if (channel->claim())
            claim.channel = std::move(channel);
        else
            claim.handedStatus =
                channel->handOver(argumentsToHand(arguments), writeStandardErrorLine)
                    .value_or(static_cast<int>(ExitStatus::OtherFailure));
    } catch (const AppError& error) {
        writeStandardErrorLine(QStringLiteral("No se puede comprobar si Quorvane ya está en marcha "
                                              "para esta carpeta: %1. Este inicio sigue por su "
                                              "cuenta.")
                                   .arg(error.message()));
    }
    return claim;
}

} // namespace

int main(int argc, char* argv[]) {
    // What a terminal user asks first is answered before anything starts: no window, no daemon.
    const QString firstArgument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (firstArgument == helpOption) {
        const QString folder = programFolder();
        writeStandardOutput(helpText(folder, filesFolderLocation(folder)));
        return 0;
    }
    if (firstArgument == versionOption) {
        writeStandardOutput(versionText());
        return 0;
    }

    StartOptions options;
    options.firstArgument = firstArgument;
    options.backupTrigger = backupSwitchTrigger(startSurroundings());
    // Only a normal start has a window; the others run in a core application, their messages
    // on standard error (boxes would go with the program, or wait for a click nobody gives).
    const bool display = options.windowed() && hasDisplay();
    if (options.windowed() && !display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        options.windowed() ? std::make_unique<QApplication>(argc, argv)
                           : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (options.windowed())
        QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = programArguments(argc, argv);
    const QString folder = programFolder();

    options.programFolder = folder;
    options.filesFolder = filesFolder(options.programFolder);
    const ChannelClaim instance = claimInstanceChannel(folder, options.filesFolder, arguments);
    if (instance.handedStatus)
        return *instance.handedStatus;
    options.alone = !instance.channel;
    if (display)
        installWidgetDialogs();

    options.trayAvailable = display && QSystemTrayIcon::isSystemTrayAvailable();
    if (display)
        options.trayAppeared = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    Program program(options);
    // A restore or a verification runs here and ends; beside a running instance it is handed
    // over.
    if (options.restoreCommand())
        return static_cast<int>(program.restoreAndEnd(arguments.mid(1)));
    if (options.verifyCommand())
        return static_cast<int>(program.verifyAndEnd());
    attachTerminalProgress(program);
    // Only a normal start has a window; a scheduled run or an update check runs without one.
    std::unique_ptr<TFormPrincipal> window;
    if (options.windowed())
        window = std::make_unique<TFormPrincipal>(program);
    InstanceServer server;
    serveHandedSwitches(server, program,
                        window ? std::function<void()>([&window] { window->Mostrar1Click(); })
                               : std::function<void()>());
    if (instance.channel && !server.listen(instance.channel->socketName()))
        writeStandardErrorLine(
            QStringLiteral("Quorvane no puede atender otros inicios de esta carpeta."));

    // A logout, a shutdown or Ctrl+C ends the program through its close.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &program,
                     [&program] { program.closeOnSignal(); });
    if (window)
        window->FormCreate();
    else
        program.start();
    if (!program.ended())
        QCoreApplication::exec();
    return static_cast<int>(program.exitStatus());
}
