#include "app/daemon_life.h"

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "rc/daemon_control.h"
#include "rc/rc_credentials.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A port someone else takes while the daemon starts is replaced this many times in a row.
constexpr int portAttempts = 4;

QString logPath(const DaemonPlace& place) {
    return place.filesFolder + QStringLiteral("rclone.log");
}

qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

// What the log gained since `from`.
QByteArray logSince(const QString& path, qint64 from) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return {};
    return log.read(64 * 1024);
}

} // namespace

void DaemonLife::connect(const DaemonPlace& newPlace, bool visible) {
    place = newPlace;
    rclone = TRcloneRC();
    rclone.setTimeLimits(place.timeLimits);
    DaemonPortChoice choice =
        place.port ? DaemonPortChoice{*place.port, portHolder(*place.port, place.settingsFile)}
                   : chooseDaemonPort(place.filesFolder, place.settingsFile);
    if (place.alone && !place.port && choice.holder.kind == PortHolder::OurDaemon) {
        // The daemon there may be the running instance's: a start that could not reach it
        // leaves it alone and takes a port of its own for this run, kept nowhere.
        if (const std::optional<int> free = pickFreeDaemonPort())
            choice = {*free, PortHolder{}};
    }
    rclone.setPort(choice.port);
    if (choice.holder.kind == PortHolder::OurDaemon) {
        rclone.setCredentials(loadRcCredentials(place.filesFolder).value_or(RcCredentials{}));
        rclone.setDaemonProcess(choice.holder.daemon);
        if (!stopWhenIdle(choice.holder))
            return;
    }
    start(visible);
}

void DaemonLife::start(bool visible) {
    for (int attempt = 1;; ++attempt) {
        try {
            startOnPort(visible);
            return;
        } catch (const DaemonPortTakenError&) {
            // Another free port at once; a given port (tests, tools) is not ours to change.
            const std::optional<int> free = pickFreeDaemonPort();
            if (place.port || attempt == portAttempts || !free)
                throw;
            if (!place.alone)
                keepPort(place.filesFolder, *free);
            rclone.setPort(*free);
        }
    }
}

void DaemonLife::startOnPort(bool visible) {
    // A relative path would be read from wherever the program runs, and name other files.
    for (const QString& path : {place.programFolder, place.filesFolder, place.settingsFile})
        if (!QDir::isAbsolutePath(path))
            throw DaemonUnavailableError(
                QStringLiteral("No se inicia el servicio de copias (rclone): \"%1\" no es una "
                               "ruta completa.")
                    .arg(path));
    const std::vector<ProcessId> before = ourDaemonProcesses(place.settingsFile);
    const QString commandLine =
        daemonCommandLine(place.programFolder, place.filesFolder, place.exclude, rclone.port());
    if (!QFileInfo(place.programFolder + daemonExecutableName).isExecutable())
        throw DaemonUnavailableError(QStringLiteral("Unable to run ") + commandLine);
    // Its log names the user's folders and errors: the owner's alone, as rclone appends to it.
    makeOwnerOnlyFile(logPath(place));
    const qint64 logStart = fileSize(logPath(place));
    rclone.setCredentials(newRcCredentials(place.filesFolder));
    rclone.setDaemonProcess(0);
    runProcess(commandLine, false, visible, daemonEnvironment(rclone.credentials()));
    try {
        // A daemon that could not bind the port says so in its log and ends; nothing listens
        // then, or someone else does.
        rclone.setDaemonProcess(waitForDaemon(rclone, place.startLimit, [&] {
            if (logSaysPortTaken(logSince(logPath(place), logStart), rclone.port()))
                return PortHolder{PortHolder::Someone};
            return portHolder(rclone.port(), place.settingsFile);
        }));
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
    // the daemons of our settings file started for this port.
    const PortHolder holder = portHolder(rclone.port(), place.settingsFile);
    const std::vector<ProcessId> daemons =
        holder.kind == PortHolder::OurDaemon
            ? std::vector<ProcessId>{holder.daemon}
            : ourDaemonProcessesOnPort(place.settingsFile, rclone.port());
    for (const ProcessId daemon : daemons)
        stopOurDaemon(rclone, daemon);
}
