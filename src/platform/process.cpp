#include "platform/process.h"

#include "platform/dialogs.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// ---- The process table (/proc) ----

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString upperAscii(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

// The target of a /proc link; the kernel marks a replaced or removed file " (deleted)", but
// the process still runs under that name.
std::optional<QString> readProcLink(const char* link) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(link, error).native();
    if (error)
        return std::nullopt;
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return QFile::decodeName(target.c_str());
}

struct ProcessStat {
    QString comm;
    bool ended; // a zombie waiting for its parent, or being torn down
};

// /proc/<pid>/stat reads "pid (comm) state ...". comm may itself hold blanks and ")", so it
// ends at the last ")".
std::optional<ProcessStat> readStatFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[512];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    const std::string_view line(buffer, static_cast<size_t>(length));
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 2 >= line.size())
        return std::nullopt;
    const char state = line[close + 2];
    const std::string comm(line.substr(open + 1, close - open - 1));
    return ProcessStat{QFile::decodeName(comm.c_str()), state == 'Z' || state == 'X'};
}

std::optional<ProcessStat> readStat(pid_t pid) {
    return readStatFile("/proc/" + std::to_string(pid) + "/stat");
}

std::optional<ProcessStat> readTaskStat(pid_t pid, pid_t thread) {
    return readStatFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                        "/stat");
}

// The executable's path, or the short command name when the link cannot be read (another
// user's process, a kernel thread).
QString executableName(pid_t pid, const QString& comm) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    return readProcLink(link.c_str()).value_or(comm);
}

bool nameMatches(const QString& executable, const QString& wantedUpper) {
    const QString name = upperAscii(executable);
    return name == wantedUpper || name.mid(name.lastIndexOf(u'/') + 1) == wantedUpper;
}

std::optional<pid_t> parsePid(const char* text) {
    const std::string_view digits(text);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

// Every live process (not us, not a zombie) whose executable has this name.
std::vector<pid_t> processesNamed(const QString& exeName) {
    std::vector<pid_t> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return found;
    const QString wanted = upperAscii(exeName);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::optional<pid_t> pid = parsePid(entry->d_name);
        if (!pid || *pid == self)
            continue;
        const std::optional<ProcessStat> stat = readStat(*pid);
        if (!stat || stat->ended) // gone meanwhile, or a zombie
            continue;
        if (nameMatches(executableName(*pid, stat->comm), wanted))
            found.push_back(*pid);
    }
    return found;
}

// A killed process has closed its files (and so its listening sockets) once every one of its
// threads is gone or a zombie: the main thread can turn zombie while others still tear down.
bool fullyEnded(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), &::closedir);
    if (!dir)
        return true;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::optional<pid_t> thread = parsePid(entry->d_name);
        if (!thread)
            continue;
        const std::optional<ProcessStat> stat = readTaskStat(pid, *thread);
        if (stat && !stat->ended)
            return false;
    }
    return true;
}

void waitUntilEnded(std::vector<pid_t> pids) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    for (;;) {
        std::erase_if(pids, fullyEnded);
        if (pids.empty() || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(20ms);
    }
}

// ---- Starting a process ----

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

bool processExists(const QString& exeName) {
    return !processesNamed(exeName).empty();
}

void killProcess(const QString& exeName) {
    std::vector<pid_t> killed;
    for (const pid_t pid : processesNamed(exeName))
        if (::kill(pid, SIGKILL) == 0)
            killed.push_back(pid);
    waitUntilEnded(std::move(killed));
}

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

QStringList splitCommandLine(const QString& commandLine) {
    QStringList arguments;
    const qsizetype size = commandLine.size();
    qsizetype i = 0;
    while (i < size && isBlank(commandLine[i]))
        ++i;
    if (i == size)
        return arguments;

    // The program has no escapes, so a quoted folder path may end in a backslash.
    if (commandLine[i] == u'"') {
        const qsizetype close = commandLine.indexOf(u'"', i + 1);
        const qsizetype end = close < 0 ? size : close;
        arguments.append(commandLine.mid(i + 1, end - i - 1));
        i = close < 0 ? size : close + 1;
    } else {
        const qsizetype start = i;
        while (i < size && !isBlank(commandLine[i]))
            ++i;
        arguments.append(commandLine.mid(start, i - start));
    }

    for (;;) {
        while (i < size && isBlank(commandLine[i]))
            ++i;
        if (i == size)
            return arguments;
        QString argument;
        bool quoted = false;
        while (i < size && (quoted || !isBlank(commandLine[i]))) {
            const QChar c = commandLine[i];
            if (c == u'\\') {
                qsizetype run = 0;
                while (i < size && commandLine[i] == u'\\') {
                    ++run;
                    ++i;
                }
                if (i < size && commandLine[i] == u'"') {
                    // 2n: n backslashes, the quote groups (next round); 2n+1: a literal quote.
                    argument += QString(run / 2, u'\\');
                    if (run % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument += QString(run, u'\\');
                }
            } else if (c == u'"') {
                if (quoted && i + 1 < size && commandLine[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.append(argument);
    }
}

QString quoteArgument(const QString& argument) {
    const bool needsQuotes = argument.isEmpty() || argument.contains(u' ') ||
                             argument.contains(u'\t') || argument.contains(u'"');
    if (!needsQuotes)
        return argument;
    QString quoted(u'"');
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        quoted += c == u'"' ? QString(backslashes + 1, u'\\') + c : QString(c);
        backslashes = c == u'\\' ? backslashes + 1 : 0;
    }
    // Backslashes before the closing quote must not escape it.
    quoted += QString(backslashes, u'\\') + u'"';
    return quoted;
}

QString programPath() {
    return readProcLink("/proc/self/exe").value_or(QString());
}

QString programFolder() {
    const QString path = programPath();
    return path.left(path.lastIndexOf(u'/') + 1);
}
