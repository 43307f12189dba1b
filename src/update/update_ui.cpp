// The update check on the window: the check itself lives in update_check.
#include "app/form_principal.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "update/update_check.h"
#include "update/update_site.h"

void TFormPrincipal::checkUpdates(bool silent) {
    UpdateActions actions;
    actions.ask = askQuestion;
    actions.inform = showInformation;
    actions.startInstaller = [this](const QString& installerPath) {
        runProcess(quoteArgument(installerPath), false, isVisible());
    };
    const UpdateOutcome outcome = runUpdateCheck(readUpdateSite(configuracion.versionPath()),
                                                 configuracion.version, silent, actions);
    // The installer replaces the program: end without stopping the daemon.
    if (outcome == UpdateOutcome::InstallerStarted)
        endProgram();
}
