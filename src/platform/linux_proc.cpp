/*
 * Reads process facts from /proc: where a link points, and the name, state and start time held in
 * a stat file. readStat() and readTaskStat() differ only in the path they build and share one
 * parser. An entry that cannot be read gives nothing, which callers must expect, as a process can
 * vanish at any moment.
 */
#include "platform/linux_proc.h"

#include <QFile>

#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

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
    // For "42 (a) b) S 1" the first "(" is at 3 and the last ")" at 8, so comm is "a) b" and the
    // state is the "S" at 10, two past the bracket.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
        close + 2 >= line.size())
        return std::nullopt;
    const char state = line[close + 2];
    const std::string comm(line.substr(open + 1, close - open - 1));
    // The start time is the 20th field after the state (the 22nd of the line).
    std::uint64_t startTicks = 0;
    std::string_view rest = line.substr(close + 2);
    // `rest` starts at the state, field 3 of the line, and each round drops one field, so 19
    // rounds reach field 22.
    for (int field = 0; field < 19 && !rest.empty(); ++field) {
        const size_t space = rest.find(' ');
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    // Parsing stops at the blank after the number; a line that ends too early leaves startTicks at
    // 0.
    std::from_chars(rest.data(), rest.data() + rest.size(), startTicks);
    return ProcessStat{QFile::decodeName(comm.c_str()), state == 'Z' || state == 'X', startTicks};
}

} // namespace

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

std::optional<ProcessStat> readStat(pid_t pid) {
    return readStatFile("/proc/" + std::to_string(pid) + "/stat");
}

std::optional<ProcessStat> readTaskStat(pid_t pid, pid_t thread) {
    return readStatFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                        "/stat");
}

// The whole text must be a positive number: "12" gives 12, while "self", "12a", "0", "-5" and a
// number too large for pid_t give nothing.
std::optional<pid_t> parsePid(const char* text) {
    const std::string_view digits(text);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}
