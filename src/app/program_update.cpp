// Update checks of the program: at a normal start, "/Actualiza", and one handed over.
#include "app/program.h"

#include "platform/dialogs.h"
#include "update/update_site.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The installer by its path as the one program to run, no command line to split again, so a
// folder name with quotes or blanks changes nothing. It outlives us.
bool startInstaller(const QString& installerPath) {
    if (QProcess::startDetached(installerPath, {}, QFileInfo(installerPath).absolutePath()))
        return true;
    showError(QStringLiteral("Unable to run ") + installerPath);
    return false;
}

} // namespace

void Program::checkUpdates(bool silent, const UpdateSession::Finished& finished) {
    UpdateActions actions;
    actions.ask = askQuestion;
    actions.inform = showInformation;
    actions.startInstaller = startInstaller;
    updates.check(readUpdateSite(configuracion.versionPath()), configuracion.version, silent,
                  actions, [this, finished](const UpdateResult& result) {
                      // The installer replaces the program: it ends. "/Actualiza" ends through
                      // its close (its idle daemon goes); otherwise without it, so the daemon
                      // stays.
                      if (result.outcome == UpdateOutcome::InstallerStarted &&
                          !options.unattendedUpdate())
                          endProgram();
                      finished(result);
                  });
}

void Program::silentUpdateCheck(const std::function<void(const QString&)>& say,
                                const std::function<void(ExitStatus)>& finished) {
    checkUpdates(true, [say, finished](const UpdateResult& result) {
        if (result.outcome == UpdateOutcome::NoSite)
            say(QStringLiteral("No hay servidor de actualizaciones."));
        else if (result.outcome == UpdateOutcome::VersionUnreadable)
            say(result.error);
        const bool good = result.outcome == UpdateOutcome::UpToDate ||
                          result.outcome == UpdateOutcome::InstallerStarted;
        finished(good ? ExitStatus::Good : ExitStatus::OtherFailure);
    });
}

void Program::runUnattendedUpdate() {
    // Nothing of a normal start runs while the check waits: no tick.
    ticker.stop();
    silentUpdateCheck(showError, [this](ExitStatus status) {
        exitCode = status;
        close();
    });
}
