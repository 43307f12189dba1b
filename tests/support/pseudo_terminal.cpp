#include "support/pseudo_terminal.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// NUL-terminated pointers into `texts`, ending in a null pointer, for exec.
std::vector<char*> pointersTo(std::vector<QByteArray>& texts) {
    std::vector<char*> pointers;
    for (QByteArray& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads what is waiting on the terminal for up to `waitMs`; false once it is closed.
bool readAvailable(int terminal, QByteArray& output, int waitMs) {
    pollfd readable{terminal, POLLIN, 0};
    const int ready = poll(&readable, 1, waitMs);
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    char buffer[4096];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) // Linux answers EIO once every writer has closed the terminal
        return false;
    output.append(buffer, got);
    return true;
}

} // namespace

QStringList TerminalRun::lines() const {
    QStringList result = QString::fromLocal8Bit(output).split(QStringLiteral("\r\n"));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

TerminalRun runAtTerminal(const QString& program, const QStringList& arguments,
                          const QStringList& environment, int limitMs) {
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<QByteArray> argumentTexts{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentTexts;
    for (const QString& entry : environment)
        environmentTexts.push_back(entry.toLocal8Bit());
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    TerminalRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return run;
    if (child == 0) {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The program's end is what counts: a daemon it started may keep the terminal open.
    const QDeadlineTimer deadline(limitMs);
    int status = 0;
    pid_t waited = 0;
    bool open = true;
    while (waited == 0 && !deadline.hasExpired()) {
        open = open && readAvailable(terminal, run.output, 100);
        if (!open)
            usleep(20000);
        waited = waitpid(child, &status, WNOHANG);
    }
    // What the program wrote just before it ended.
    for (pollfd pending{terminal, POLLIN, 0}; open && poll(&pending, 1, 0) > 0;)
        open = readAvailable(terminal, run.output, 0);
    if (waited == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else {
        run.ended = true;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(terminal);
    return run;
}
