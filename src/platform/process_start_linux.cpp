// Starting a program as a new process of its own (Linux: fork and exec).
#include "platform/process.h"

#include "platform/dialogs.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isExecutableFile(const QString& path) {
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// Our environment with the additions replacing variables of the same name, as NAME=value.
std::vector<QByteArray> childEnvironment(const EnvironmentAdditions& additions) {
    std::vector<QByteArray> entries;
    for (char** variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        const QByteArray name = entry.left(entry.indexOf('='));
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& add) {
            return add.first.toLocal8Bit() == name;
        });
        if (!replaced)
            entries.push_back(entry);
    }
    for (const auto& [name, value] : additions)
        entries.push_back(name.toLocal8Bit() + '=' + value.toLocal8Bit());
    return entries;
}

// The null-terminated pointer array that execve wants; valid while `items` lives.
std::vector<char*> pointersTo(std::vector<QByteArray>& items) {
    std::vector<char*> pointers;
    for (QByteArray& item : items)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs is made before fork: between fork and exec only
// async-signal-safe calls are allowed.
struct ExecImage {
    QByteArray path;
    std::vector<QByteArray> arguments;
    std::vector<QByteArray> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
    sigset_t noSignals;
};

// Tells the parent through the pipe that the program could not be started.
[[noreturn]] void reportFailure(int errorPipe) {
    const char failed = 1;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &failed, 1);
    ::_exit(127);
}

// A program that outlives us (the daemon) keeps none of our standard handles: not the user's
// terminal, nor the pipe a caller reads our output from, which would stay open for as long as
// it runs. The daemon writes to its log file.
void detachStandardHandles() {
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull < 0)
        return;
    for (int handle = 0; handle <= 2; ++handle)
        ::dup2(devNull, handle);
    if (devNull > 2)
        ::close(devNull);
}

[[noreturn]] void execChild(ExecImage& image, int errorPipe) {
    ::setpgid(0, 0);
    ::sigprocmask(SIG_SETMASK, &image.noSignals, nullptr);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); // only the standard handles are inherited
    ::execve(image.path.constData(), image.argv.data(), image.envp.data());
    reportFailure(errorPipe);
}

void waitForChild(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Whether the program was started. Without `wait` the child forks the program and leaves at
// once, so the program is re-parented to init: it outlives us and never becomes our zombie.
// The pipe is closed on exec, so reading it ends at the exec or brings the failure byte.
bool startProcess(ExecImage& image, bool wait) {
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        if (!wait) {
            const pid_t grandchild = ::fork();
            if (grandchild > 0)
                ::_exit(0);
            if (grandchild < 0)
                reportFailure(errorPipe[1]);
            detachStandardHandles();
        }
        execChild(image, errorPipe[1]);
    }
    ::close(errorPipe[1]);
    bool started = false;
    if (child > 0) {
        char failure = 0;
        ssize_t length;
        do {
            length = ::read(errorPipe[0], &failure, 1);
        } while (length < 0 && errno == EINTR);
        started = length == 0;
        waitForChild(child);
    }
    ::close(errorPipe[0]);
    return started;
}

} // namespace

QString resolveProgram(const QString& program, const QString& folder, const QString& searchPath) {
    if (program.contains(u'/'))
        return program;
    if (isExecutableFile(folder + program))
        return folder + program;
    for (const QString& directory : searchPath.split(u':', Qt::SkipEmptyParts)) {
        const QString candidate =
            directory.endsWith(u'/') ? directory + program : directory + u'/' + program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// `show` picks the state of a console window on Windows; Linux programs have no such window.
void runProcess(const QString& commandLine, bool wait, bool /*show*/,
                const EnvironmentAdditions& environment) {
    const QStringList arguments = splitCommandLine(commandLine);
    const QString program = arguments.isEmpty() ? QString()
                                                : resolveProgram(arguments.first(), programFolder(),
                                                                 qEnvironmentVariable("PATH"));
    bool started = false;
    if (!program.isEmpty()) {
        ExecImage image;
        image.path = QFile::encodeName(program);
        for (const QString& argument : arguments)
            image.arguments.push_back(argument.toLocal8Bit());
        image.environment = childEnvironment(environment);
        image.argv = pointersTo(image.arguments);
        image.envp = pointersTo(image.environment);
        sigemptyset(&image.noSignals);
        started = startProcess(image, wait);
    }
    if (!started)
        showInformation(QStringLiteral("Unable to run ") + commandLine);
}
