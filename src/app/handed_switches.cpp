// Starts handed over by a later start of the same program folder.
#include "app/handed_switches.h"

#include "app/program.h"
#include "app/terminal_progress.h"
#include "backup/run_exit.h"
#include "platform/instance_channel.h"
#include "platform/terminal.h"
#include "verify/verify_sample.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

namespace {

// Handed after "/Backup" by a start whose standard error is a terminal.
const QString handedFromTerminal = QStringLiteral("--terminal");

int status(ExitStatus value) {
    return static_cast<int>(value);
}

// "/Backup": a run as the "Backup" button starts it, or the run already under way; the handing
// process waits for its end and gets the lines a run started there would write.
void backUp(Program& program, HandedRequest& request) {
    if (program.backupInProgress()) {
        request.printLine(QStringLiteral("Ya hay una copia de seguridad en marcha; se espera a "
                                         "que termine."));
    } else if (const Program::RunStart start = program.startBackupRun(RunTrigger::Scheduled);
               !start) {
        request.printLine(QStringLiteral("No se ha iniciado ninguna copia de seguridad."));
        request.finish(status(start.refusal));
        return;
    }
    attachHandedTerminalProgress(program, request, request.arguments().contains(handedFromTerminal),
                                 [&request](const QString& line) { request.printLine(line); });
    QObject::connect(&program, &Program::runEnded, &request, [&request](const RunOutcome& outcome) {
        request.finish(status(exitStatusOf(outcome)));
    });
}

// Lines for the handing process while it is still connected (it may go away meanwhile).
std::function<void(const QString&)> linesTo(const QPointer<HandedRequest>& handing) {
    return [handing](const QString& line) {
        if (handing)
            handing->printLine(line);
    };
}

// "/Actualiza": the silent update check, then the handing process ends.
void update(Program& program, HandedRequest& request) {
    const QPointer<HandedRequest> handing(&request);
    program.silentUpdateCheck(linesTo(handing), [handing](ExitStatus result) {
        if (handing)
            handing->finish(status(result));
    });
}

// "/Restaurar <carpeta copiada> <carpeta destino>": the restore runs in the running instance,
// its progress lines go to the handing process.
void restore(Program& program, HandedRequest& request) {
    const QPointer<HandedRequest> handing(&request);
    const auto say = linesTo(handing);
    ExitStatus result = ExitStatus::OtherFailure;
    try {
        result = program.runRestore(request.arguments().mid(1), say);
    } catch (const AppError& error) {
        say(error.message());
    }
    if (handing)
        handing->finish(status(result));
}

// "/Verificar": the verification runs in the running instance, its lines go to the handing
// process.
void verify(Program& program, HandedRequest& request) {
    const QPointer<HandedRequest> handing(&request);
    const ExitStatus result = program.runVerification(fullSampleBound, linesTo(handing));
    if (handing)
        handing->finish(status(result));
}

} // namespace

void serveHandedSwitches(InstanceServer& server, Program& program,
                         std::function<void()> showWindow) {
    // A normal start (or any first argument without a handler) shows the window. A program
    // started for a scheduled run has none: it ends with its run.
    server.setDefaultHandler([showWindow = std::move(showWindow)](HandedRequest& request) {
        if (showWindow) {
            showWindow();
            request.finish(status(ExitStatus::Good));
            return;
        }
        request.printLine(QStringLiteral("Quorvane está terminando una copia programada; vuelva "
                                         "a abrirlo en unos minutos."));
        request.finish(status(ExitStatus::OtherFailure));
    });
    using Handler = void (*)(Program&, HandedRequest&);
    const auto bind = [&program](Handler handler) {
        return [&program, handler](HandedRequest& request) { handler(program, request); };
    };
    server.setHandler(backupSwitch, bind(backUp));
    server.setHandler(updateSwitch, bind(update));
    server.setHandler(restoreSwitch, bind(restore));
    server.setHandler(verifySwitch, bind(verify));
}

QStringList argumentsToHand(const QStringList& arguments) {
    QStringList handed = arguments;
    if (handed.value(0) == backupSwitch && standardErrorIsTerminal())
        handed << handedFromTerminal;
    if (handed.value(0) != restoreSwitch)
        return handed;
    // The folder and the target; a date after them is no path.
    for (qsizetype i = 1; i < std::min<qsizetype>(handed.size(), 3); ++i)
        if (!handed[i].isEmpty())
            handed[i] = QDir::current().absoluteFilePath(handed[i]);
    return handed;
}
