// The scheduler command on Linux: registers the program's weekly task with cron, reading the
// same command line as the Windows task scheduler's schtasks.

#include "schtasks/crontab_io.h"
#include "schtasks/crontab_update.h"
#include "schtasks/task_request.h"

#include <QCoreApplication>
#include <exception>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

namespace {

QString currentUserName() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    try {
        TaskRequest request = parseTaskRequest(QCoreApplication::arguments().mid(1));
        request.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QStringList user =
            crontabUserArguments(request.runAs, currentUserName(), geteuid() == 0);
        const QByteArray crontab = readCrontab(user);
        const CrontabUpdate update = updatedCrontab(request, crontab);
        if (update.crontab != crontab)
            installCrontab(user, update.crontab);
        std::cout << "SUCCESS: " << update.message.toStdString() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << std::endl;
        return 1;
    }
}
