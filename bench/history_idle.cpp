// The tray program's idle cost of its run history: the built program started normally in a
// temporary program folder (no display: the offscreen platform, so no tray icon), once with no
// history and once with a full one (200 runs with reports of typical length), each left idle
// for a while. Its own daemon is started as always, so run it under the tests' machine lock.
//
//   history_idle [SECONDS=60] [PROGRAM=<bench folder>/../quorvane]
//
// Prints for each case: the program's resident memory after start and at the end, its peak,
// and the CPU time it used while idle (as a share of one core).

#include "backup/run_history.h"
#include "devtools/process_memory.h"
#include "rc/daemon_control.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// utime + stime of a process, in clock ticks (-1 when it cannot be read).
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (in parentheses, which may hold blanks): utime is the 14th
    // field of the line, stime the 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

QByteArray typicalReport(int number) {
    QString report = QStringLiteral("Numero de trabajos: 4\r\n");
    for (int job = 1; job <= 4; ++job)
        report +=
            QStringLiteral("%1.- Haciendo sync/copy de /home/usuario/Documentos/carpeta %1\r\n"
                           "Inicio: 2026-12-15T07:30:01.123+01:00 Fin: "
                           "2026-12-15T07:31:05.456+01:00\r\nDuracion: 00:01:04 Error:  "
                           "Salida: {}\r\n")
                .arg(job);
    report += QStringLiteral("Estadisticas de transferencia:\r\nBytes: 1.23 GB Velocidad: 12.3 "
                             "MB/s Transcurrido: 00:01:40 Trabajos: 4\r\nTransferidos: %1 "
                             "Chequeados: 1200 Borrados: 0\r\nErrores: 0 Recuperados: No "
                             "Fatales: No\r\n")
                  .arg(number);
    return report.toUtf8();
}

QByteArray fullHistory() {
    QByteArray content;
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-60);
    for (int number = historyCapacity; number >= 1; --number) {
        RunOutcome run;
        run.trigger = number % 7 == 0 ? RunTrigger::Button : RunTrigger::Scheduled;
        run.started = newest.addDays(-(number - 1));
        run.ended = run.started.addSecs(100);
        run.jobs = 4;
        run.errors = number % 11 == 0 ? 2 : 0;
        run.bytes = 1230000000;
        run.reportDelivered = true;
        run.report = QString::fromUtf8(typicalReport(number));
        content += historyLine(run);
    }
    return content;
}

struct Figures {
    long startKilobytes = -1;
    long endKilobytes = -1;
    long peakKilobytes = -1;
    double cpuPercent = -1;
    qint64 historyBytes = 0;
};

Figures measure(const QString& program, const QByteArray& history, int seconds) {
    QTemporaryDir folder;
    const QString path = folder.path() + u'/';
    if (!QFile::copy(program, path + QStringLiteral("quorvane")) ||
        !QFile::link(QStandardPaths::findExecutable(QStringLiteral("rclone")),
                     path + QStringLiteral("rclone")))
        throw std::runtime_error("cannot set up the program folder from " + program.toStdString());
    QFile settings(path + QStringLiteral("Quorvane.conf"));
    // A daily schedule whose start the history's newest run already covers: no catch-up.
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[Quorvane]\ntype=webdav\nurl=http://127.0.0.1:9/\ndias=128\n"
                       "horaBackup=03:00:00\n") < 0)
        throw std::runtime_error("cannot write the settings");
    settings.close();
    Figures figures;
    if (!history.isEmpty()) {
        QFile file(path + QStringLiteral("Historial.jsonl"));
        if (!file.open(QIODevice::WriteOnly) || file.write(history) != history.size())
            throw std::runtime_error("cannot write the history");
        figures.historyBytes = history.size();
    }

    QProcess quorvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    quorvane.setProcessEnvironment(environment);
    quorvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quorvane.start(path + QStringLiteral("quorvane"), {});
    if (!quorvane.waitForStarted())
        throw std::runtime_error("cannot start the program");
    const qint64 pid = quorvane.processId();
    QThread::sleep(5); // the start: the daemon answering, the history read and shown
    figures.startKilobytes = residentKilobytes(pid);
    const long ticksBefore = cpuTicks(pid);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const long ticksAfter = cpuTicks(pid);
    figures.endKilobytes = residentKilobytes(pid);
    figures.peakKilobytes = peakKilobytes(pid);
    figures.cpuPercent = 100.0 * static_cast<double>(ticksAfter - ticksBefore) /
                         static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;

    quorvane.terminate();
    quorvane.waitForFinished(5000);
    // The daemon the program started there, by pid: the one with this folder's settings file.
    for (const ProcessId daemon : ourDaemonProcesses(path + QStringLiteral("Quorvane.conf")))
        ::kill(static_cast<pid_t>(daemon), SIGTERM);
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const QString program =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/../quorvane");
    std::printf("idle %d s each; program %s\n", seconds, qPrintable(program));
    std::printf(
        "history          file bytes  RSS after start kB  RSS at end kB  peak kB  CPU %%\n");
    try {
        for (const bool full : {false, true}) {
            const Figures figures = measure(program, full ? fullHistory() : QByteArray(), seconds);
            std::printf("%-16s %10lld  %18ld  %13ld  %7ld  %5.2f\n", full ? "200 runs" : "none",
                        static_cast<long long>(figures.historyBytes), figures.startKilobytes,
                        figures.endKilobytes, figures.peakKilobytes, figures.cpuPercent);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history_idle: %s\n", error.what());
        return 1;
    }
    return 0;
}
