/*
 * Checks how programs are started, found by name, ended and looked up, using real processes. Probe
 * programs are copies of sleep or small shell scripts in a temporary folder, each started through
 * a quoted command line. Helpers read /proc directly, so the results of the code under test are
 * judged by something independent of it. Failed starts arrive through the information hook, which
 * the fixture redirects into a list, so an empty list means that nothing was reported. The fixture
 * must kill leftover probes before its folder goes, as they are identified by their file's path.
 */
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/process_table.h"
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program; posix_spawn below needs it.
extern char** environ;

namespace {

// Probe names carry our pid, so parallel runs of these tests never see each other's probes.
QString probeName(const QString& stem) {
    return stem + QString::number(::getpid());
}

QString quotedProgram(const QString& path) {
    // No escaping is done, which is enough for paths without a quote in them. The quotes keep a
    // folder name with a blank in one piece.
    return '"' + path + '"';
}

// The live processes whose executable is exactly this file, found without the code under test.
std::vector<pid_t> processesRunning(const QString& path) {
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        // Processes are the entries of /proc whose names are all digits; the rest, such as "self"
        // or "meminfo", is skipped.
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // This link gives the full path of the running executable. Reading it fails for a process
        // that has just ended or that we may not inspect, and such a process is passed over rather
        // than treated as an error.
        const auto target = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && target == path.toStdString())
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// The zeros stay when the stat file cannot be read, as for a process that has ended. No ordinary
// process is in group 0, so the group check then fails.
struct ParentAndGroup {
    pid_t parent = 0;
    pid_t group = 0;
};

ParentAndGroup parentAndGroup(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), {});
    ParentAndGroup result;
    // The program name stands in parentheses and may itself hold blanks or parentheses, so reading
    // starts after the last ')'. From "42 (a b) S 1 42" it skips the state S and takes parent 1
    // and group 42.
    std::sscanf(line.c_str() + line.rfind(')') + 1, " %*c %d %d", &result.parent, &result.group);
    return result;
}

QString readText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty text, so a missing result fails the caller's
    // comparison.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A temporary folder for probe programs; every message runProcess shows is recorded, and every
// probe still running at the end is killed.
class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        dialogHooks().information = [this](const QString& text) { shown.push_back(text); };
    }

    // Probes still running are ended by pid, found by their own file: never by a name.
    void TearDown() override {
        // This runs even when a test stops early at a fatal assertion, so a probe does not sleep
        // on for its full 30 seconds.
        for (const QString& path : probes)
            for (const pid_t pid : processesRunning(path))
                ::kill(pid, SIGKILL);
        dialogHooks() = savedHooks;
    }

    // A copy of sleep under this name, so the process table shows the name.
    QString sleepProbe(const QString& name) {
        const QString path = folder.filePath(name);
        // Recorded before the copy, so cleanup knows of every probe path handed out.
        probes.push_back(path);
        EXPECT_TRUE(QFile::copy("/bin/sleep", path));
        return path;
    }

    QString writeFile(const QString& relativePath, const QByteArray& content,
                      QFile::Permissions permissions) {
        const QString path = folder.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing comes before any start: it writes out the buffer, and Linux refuses to run a
        // file that is still open for writing.
        file.close();
        file.setPermissions(permissions);
        return path;
    }

    QTemporaryDir folder;
    DialogHooks savedHooks = dialogHooks();
    std::vector<QString> shown;
    std::vector<QString> probes; // the paths of the probe programs
};

const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
const QFile::Permissions notExecutable = QFile::ReadOwner | QFile::WriteOwner;

struct NameCase {
    const char* name;
    QString query;
    bool found;
};

void expectFound(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!processesNamed(c.query).empty(), c.found) << c.query.toStdString();
    }
}

TEST_F(ProcessTest, StartedProgramIsFoundIgnoringAsciiCaseAndThenEndedByItsId) {
    const QString name = probeName("QvSleepProbe");
    const QString path = sleepProbe(name);

    // The first flag says whether to wait for the program's end. With a wait the probe would be
    // over before it could be looked for.
    runProcess(quotedProgram(path) + " 30", false, false);

    EXPECT_TRUE(shown.empty());
    // A name has to match in full, so one letter less or more finds nothing. A path is accepted as
    // well, but it must be that of the program, not of its folder.
    expectFound({
        {"same name", name, true},
        {"lower case", name.toLower(), true},
        {"capitals", name.toUpper(), true},
        {"whole path", path, true},
        {"whole path in capitals", path.toUpper(), true},
        {"a shorter name", name.chopped(1), false},
        {"a longer name", name + "x", false},
        {"the folder", folder.path(), false},
    });

    const std::vector<pid_t> pids = processesRunning(path);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(terminateProcess(pids.front()));

    // There is no pause after the call, so terminateProcess must not return before the process has
    // stopped being found.
    EXPECT_TRUE(processesNamed(name).empty());
    EXPECT_TRUE(processesRunning(path).empty());
}

TEST_F(ProcessTest, LettersOutsideAsciiMustMatchExactly) {
    const QString name = probeName("QvSléep");
    sleepProbe(name);

    runProcess(quotedProgram(folder.filePath(name)) + " 30", false, false);

    // Only the case of ASCII letters is ignored: QVSLéEP still finds QvSléep, but an É in place of
    // the é does not.
    expectFound({
        {"ASCII letters in capitals", probeName("QVSLéEP"), true},
        {"ASCII letters in lower case", probeName("qvsléep"), true},
        {"accented letter in capitals", probeName("QvSlÉep"), false},
        {"everything in capitals", probeName("QVSLÉEP"), false},
    });
}

TEST_F(ProcessTest, StartedProgramHasItsOwnGroupAndIsNotOurChild) {
    const QString path = sleepProbe(probeName("QvGroupProbe"));

    runProcess(quotedProgram(path) + " 30", false, false);

    const std::vector<pid_t> pids = processesRunning(path);
    ASSERT_EQ(pids.size(), 1u);
    const ParentAndGroup started = parentAndGroup(pids.front());
    // A process whose group equals its own id leads that group. Signals sent to our group, such as
    // Ctrl+C in a terminal, then do not reach it.
    EXPECT_EQ(started.group, pids.front());
    // With another parent, the ended program is not left for us to collect by waitpid.
    EXPECT_NE(started.parent, ::getpid());
}

TEST_F(ProcessTest, TerminateEndsThatProcessAndNoOther) {
    const QString name = probeName("QvKillProbe");
    const QString path = sleepProbe(name);
    const QString other = sleepProbe(probeName("QvKillProbeOther"));
    runProcess(quotedProgram(path) + " 30", false, false);
    runProcess(quotedProgram(other) + " 30", false, false);
    // A second one that runProcess did not start: our own child.
    std::string program = path.toStdString();
    std::string seconds = "30";
    // posix_spawn takes an array of writable char pointers ended by a null pointer, hence the
    // named strings and data() instead of literals.
    char* argv[] = {program.data(), seconds.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(processesRunning(path).size(), 2u);

    EXPECT_TRUE(terminateProcess(child));

    int status = 0;
    // The process is our own child, so after being killed it keeps its entry until it is collected
    // here. The status also shows that it ended by SIGKILL and not because its 30 seconds were
    // over.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(processesRunning(path).size(), 1u) << "the other process of the same program runs on";
    EXPECT_FALSE(processesNamed(QFileInfo(other).fileName()).empty());
}

TEST_F(ProcessTest, WaitReturnsAfterTheProgramHasEnded) {
    // In a folder with a blank, so the quoted program must be taken whole.
    const QString writer = writeFile(
        "tools dir/writer", "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\" > \"$2\"\n", executable);
    const QString marker = folder.filePath("marker");

    runProcess(quotedProgram(writer) + " " + quoteArgument("hola \"mundo\"") + " " +
                   quoteArgument(marker),
               true, false);

    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readText(marker), "hola \"mundo\"");
}

// Under a test runner our standard handles are its pipes: a detached child holding them would
// keep the runner waiting for as long as the child lives.
TEST_F(ProcessTest, DetachedProgramKeepsNoneOfOurStandardHandles) {
    const QString output = folder.filePath("handles");
    // The shell's own handles, read before any redirection of its own.
    const QString script = "h=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); printf "
                           "'%s\\n' \"$h\" > " +
                           output + ".part && mv " + output + ".part " + output;

    runProcess("sh -c " + quoteArgument(script), false, false);

    // Nothing was waited for at the start, so the result is polled for up to five seconds.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(output); }, 5000));
    EXPECT_EQ(readText(output), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(ProcessTest, ChildGetsOurEnvironmentPlusTheAdditions) {
    // The three variables cover the three ways a value can arrive: taken over from us, replaced by
    // an addition, and new. The accented text also checks the encoding on the way to the child.
    qputenv("QV_PROBE_INHERITED", "kept");
    qputenv("QV_PROBE_REPLACED", "old");
    const QString output = folder.filePath("environment");
    const QString script =
        "printf '%s|%s|%s' \"$QV_PROBE_INHERITED\" \"$QV_PROBE_REPLACED\" \"$QV_PROBE_ADDED\" > " +
        output;

    // Waiting here ensures that the script has finished writing before the output is read.
    runProcess("sh -c " + quoteArgument(script), true, false,
               {{"QV_PROBE_REPLACED", "new"}, {"QV_PROBE_ADDED", "héllo wörld"}});

    // These were set for the whole test process, so they are removed again for the tests that
    // follow.
    qunsetenv("QV_PROBE_INHERITED");
    qunsetenv("QV_PROBE_REPLACED");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readText(output), "kept|new|héllo wörld");
}

TEST_F(ProcessTest, ProgramThatCannotStartIsReported) {
    const QString notExecutableFile = writeFile("plain.txt", "text", notExecutable);
    struct Case {
        const char* name;
        QString commandLine;
    };
    const Case cases[] = {
        {"unknown name", probeName("qv-no-such-program-") + " --flag \"a b\""},
        {"missing path", quotedProgram(folder.filePath("missing/program")) + " rcd"},
        {"file without execute permission", quotedProgram(notExecutableFile)},
        {"empty command line", ""},
    };
    for (const Case& c : cases) {
        // A failed start has to be noticed without waiting too, although the program is detached
        // then. The report must be there as soon as the call returns.
        for (const bool wait : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (wait ? ", waited" : ", not waited"));
            shown.clear();
            runProcess(c.commandLine, wait, false);
            // One message is expected, no more, with the command line exactly as given, quotes
            // included. For the empty line it ends after "run ".
            EXPECT_EQ(shown, std::vector<QString>{"Unable to run " + c.commandLine});
        }
    }
}

// The first candidate that is an executable regular file wins. A file without execute permission
// and a folder of the same name are passed over, and the search goes on along the path. A name
// with a slash is returned unchanged without a check that it exists, and an empty result means not
// found.
TEST_F(ProcessTest, ProgramIsLookedUpInTheProgramFolderFirstThenOnThePath) {
    const QString programs = folder.filePath("program") + '/';
    const QString first = folder.filePath("first");
    const QString second = folder.filePath("second");
    const QByteArray script = "#!/bin/sh\n";
    writeFile("program/both", script, executable);
    writeFile("program/plain", script, notExecutable);
    QDir().mkpath(programs + "folder");
    writeFile("first/both", script, executable);
    writeFile("first/onpath", script, executable);
    writeFile("first/plain", script, executable);
    writeFile("first/folder", script, executable);
    writeFile("second/later", script, executable);
    // An empty entry and a trailing "/" must not disturb the search.
    const QString searchPath = "::" + first + ':' + second + '/';

    struct Case {
        const char* name;
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {"program folder before the path", "both", programs + "both"},
        {"only on the path", "onpath", first + "/onpath"},
        {"not executable in the program folder", "plain", first + "/plain"},
        {"a folder in the program folder", "folder", first + "/folder"},
        {"later path entry", "later", second + "/later"},
        {"a name with a slash is taken as given", "./tools/x", "./tools/x"},
        {"nowhere", "nothing", ""},
        {"empty name", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveProgram(c.program, programs, searchPath), c.expected);
    }
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const QString folder = programFolder();
    EXPECT_TRUE(folder.startsWith('/'));
    EXPECT_TRUE(folder.endsWith('/'));
    // Joining works without a separator because the folder ends in '/'. The name is that of this
    // test executable, so renaming the build target means changing it here.
    EXPECT_EQ(programPath(), folder + "platform_tests");
    EXPECT_TRUE(QFileInfo(programPath()).isExecutable());
}

} // namespace
