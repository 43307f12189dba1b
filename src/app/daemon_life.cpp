#include "app/daemon_life.h"

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "rc/daemon_control.h"
#include "rc/rc_credentials.h"

#include <QFileInfo>

#include <algorithm>

void DaemonLife::connect(const DaemonPlace& newPlace, bool visible) {
    place = newPlace;
    rclone = TRcloneRC();
    rclone.setTimeLimits(place.timeLimits);
    const DaemonPortChoice choice =
        place.port ? DaemonPortChoice{*place.port, portHolder(*place.port, place.settingsFile)}
                   : chooseDaemonPort(place.filesFolder, place.settingsFile);
    rclone.setPort(choice.port);
    if (choice.holder.kind == PortHolder::OurDaemon) {
        rclone.setCredentials(loadRcCredentials(place.filesFolder).value_or(RcCredentials{}));
        if (!stopWhenIdle(choice.holder))
            return;
    }
    start(visible);
}

void DaemonLife::start(bool visible) {
    const std::vector<ProcessId> before = ourDaemonProcesses(place.settingsFile);
    const QString commandLine =
        daemonCommandLine(place.programFolder, place.filesFolder, place.exclude, rclone.port());
    if (!QFileInfo(place.programFolder + daemonExecutableName).isExecutable())
        throw DaemonUnavailableError(QStringLiteral("Unable to run ") + commandLine);
    // Its log names the user's folders and errors: the owner's alone, as rclone appends to it.
    makeOwnerOnlyFile(place.filesFolder + QStringLiteral("rclone.log"));
    rclone.setCredentials(newRcCredentials(place.filesFolder));
    runProcess(commandLine, false, visible, daemonEnvironment(rclone.credentials()));
    try {
        waitForDaemon(rclone, place.startLimit,
                      [this] { return portHolder(rclone.port(), place.settingsFile); });
    } catch (const DaemonUnavailableError&) {
        for (const ProcessId pid : ourDaemonProcesses(place.settingsFile))
            if (std::find(before.begin(), before.end(), pid) == before.end())
                terminateProcess(pid);
        throw;
    }
}

void DaemonLife::stopWhenIdle() {
    stopWhenIdle(portHolder(rclone.port(), place.settingsFile));
}

// Only the daemon proven ours on the port is ever asked, and ended.
bool DaemonLife::stopWhenIdle(const PortHolder& holder) {
    if (holder.kind == PortHolder::Nobody)
        return true;
    try {
        return holder.kind == PortHolder::OurDaemon && stopOurDaemonWhenIdle(rclone, holder.daemon);
    } catch (const std::exception&) {
        return false; // a daemon that cannot be asked is left running
    }
}

void DaemonLife::stop() {
    // The daemon proven ours on the port; should the port not tell (a daemon still starting),
    // the daemons of our settings file.
    const PortHolder holder = portHolder(rclone.port(), place.settingsFile);
    const std::vector<ProcessId> daemons = holder.kind == PortHolder::OurDaemon
                                               ? std::vector<ProcessId>{holder.daemon}
                                               : ourDaemonProcesses(place.settingsFile);
    for (const ProcessId daemon : daemons)
        stopOurDaemon(rclone, daemon);
}
