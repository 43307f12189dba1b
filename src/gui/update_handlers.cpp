// The update check on the window: the check itself lives in update_check.
#include "common/errors.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "update/update_check.h"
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

UpdateOutcome TFormPrincipal::checkUpdates(bool silent) {
    UpdateActions actions;
    actions.ask = askQuestion;
    actions.inform = showInformation;
    actions.startInstaller = startInstaller;
    const UpdateOutcome outcome = runUpdateCheck(readUpdateSite(configuracion.versionPath()),
                                                 configuracion.version, silent, actions);
    // The installer replaces the program: it ends. "/Actualiza" ends through its close (its
    // idle daemon goes); otherwise without it, so the daemon stays.
    if (outcome == UpdateOutcome::InstallerStarted && !options.unattendedUpdate())
        endProgram();
    return outcome;
}

ExitStatus TFormPrincipal::silentUpdateCheck(const std::function<void(const QString&)>& say) {
    UpdateOutcome outcome = UpdateOutcome::DownloadFailed;
    try {
        outcome = checkUpdates(true);
        if (outcome == UpdateOutcome::NoSite)
            say(QStringLiteral("No hay servidor de actualizaciones."));
    } catch (const AppError& error) {
        say(error.message());
    } catch (const std::exception& error) {
        say(QString::fromLocal8Bit(error.what()));
    }
    const bool good =
        outcome == UpdateOutcome::UpToDate || outcome == UpdateOutcome::InstallerStarted;
    return good ? ExitStatus::Good : ExitStatus::OtherFailure;
}

void TFormPrincipal::runUnattendedUpdate() {
    exitCode = silentUpdateCheck(showError);
    close();
}
