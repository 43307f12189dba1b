/*
 * Creates a system account with the command line tools, and runs test work in forked children that
 * can switch to it. The account's ids are kept only once every step of the creation has worked,
 * and the destructor removes the account only in that case.
 */
#include "support/second_user.h"

#include <QProcess>
#include <QString>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString userName = QStringLiteral("quorvane-otro");

int runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the tool cannot be started, so a missing useradd or userdel gives -1.
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

SecondUser::SecondUser() {
    if (::geteuid() != 0)
        return;
    // One left by a test that was killed is made again, so no stale settings carry over.
    if (::getpwnam(userName.toLocal8Bit().constData()))
        runTool(QStringLiteral("userdel"), {userName});
    if (runTool(QStringLiteral("useradd"),
                {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                 QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), userName}) != 0)
        return;
    const passwd* entry = ::getpwnam(userName.toLocal8Bit().constData());
    if (!entry)
        return;
    userId = entry->pw_uid;
    groupId = entry->pw_gid;
    made = true;
}

SecondUser::~SecondUser() {
    if (made)
        runTool(QStringLiteral("userdel"), {userName});
}

pid_t SecondUser::fork(const std::function<void()>& work) const {
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // program.
        work();
        ::_exit(0);
    }
    return child;
}

bool SecondUser::becomeUser() const {
    // The order matters: after setuid the process is no longer root and could not change its
    // groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(groupId) == 0 && ::setuid(userId) == 0;
}

void SecondUser::end(pid_t child) {
    // A failed fork gives -1, and kill() would take -1 as every process and 0 as the whole process
    // group.
    if (child <= 0)
        return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}
