// The built scheduler command against the real crontab command. It works on the crontab of a
// dedicated user "quorvanetest" (made when missing), so the tester's own table is not touched;
// without the rights to make one it falls back to our own crontab, saved and restored.

#include "cron_trigger_reader.h"
#include "platform/process.h"
#include "settings/schedule_command.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

// The values are the positions in Days and the weekday numbers of Trigger, so Mon is 0 and a day
// plus one is the next day, up to Sun.
enum Day { Mon, Tue, Wed, Thu, Fri, Sat, Sun };

using Days = std::array<bool, 7>; // Monday .. Sunday, as the weekday boxes
constexpr Days mondayWednesday{true, false, true, false, false, false, false};
constexpr Days friday{false, false, false, false, true, false, false};
constexpr Days saturday{false, false, false, false, false, true, false};
constexpr Days sunday{false, false, false, false, false, false, true};
constexpr Days noDay{};

struct Outcome {
    // Stays -1 for a program that did not exit normally, which no check for 0 can mistake for
    // success.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and keeps its two output streams apart, so that tests can ask for an
// empty error stream. There is no time limit: a program that hangs holds up the test.
Outcome run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
    process.write(input);
    // "crontab -" reads until its input ends. Without this it would go on waiting, and so would
    // the line below.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Works on its own copy of the list. The option must be in it: for a missing one indexOf gives -1,
// and the first argument would be overwritten.
QStringList replaced(QStringList arguments, const QString& option, const QString& value) {
    arguments[arguments.indexOf(option) + 1] = value;
    return arguments;
}

QString currentUser() {
    // Takes the effective user, who needs an entry in the user database, as the result is read at
    // once.
    return QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
}

// The crontab's lines outside the task's block, and the lines inside it.
struct SplitCrontab {
    QByteArray outside;
    QList<QByteArray> block;
    // Counts the BEGIN markers, so a block registered twice shows up as 2.
    int blocks = 0;
};

// Compares whole lines including case, so the block of another task counts as outside. Every
// outside piece gets a line feed back: "a\n" splits into "a" and "", which gives "a\n\n", and
// cutting one off gives "a\n" again.
SplitCrontab splitAtBlock(const QByteArray& crontab, const QByteArray& name) {
    SplitCrontab split;
    bool inside = false;
    for (const QByteArray& line : crontab.split('\n')) {
        if (line == "# BEGIN quorvane task " + name) {
            inside = true;
            ++split.blocks;
        } else if (line == "# END quorvane task " + name) {
            inside = false;
        } else if (inside) {
            split.block << line;
        } else {
            split.outside += line + '\n';
        }
    }
    split.outside.chop(1); // the split gave one piece more than there are line feeds
    return split;
}

// Each test starts from the same known crontab and a new program folder. The crontab itself is one
// real table shared by the tests, so they must not run at the same time.
class SchtasksCrontab : public ::testing::Test {
  protected:
    // The user has to be settled before the table is saved, because readCrontab reads the crontab
    // of whoever user names.
    static void SetUpTestSuite() {
        user = QStringLiteral("quorvanetest");
        if (!getpwnam("quorvanetest") && geteuid() == 0)
            run("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user});
        // Asks again, since useradd may have failed or not been tried. Then the tests use the
        // crontab of the user who runs them.
        if (!getpwnam("quorvanetest"))
            user = currentUser();
        saved = readCrontab();
    }

    // An empty saved text removes the table, so a user who had none has none again.
    static void TearDownTestSuite() { writeCrontab(saved); }

    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        // Blanks and a dollar in the folder show whether the entry quotes it for sh.
        folder = programDir.path() + "/Quorvane $HOME dir";
        program = folder + "/quorvane";
        ASSERT_TRUE(QDir().mkpath(folder));
        writeCrontab(initial);
        // Reads the table back, so that a test does not go on when crontab refused it or changed a
        // line.
        ASSERT_EQ(readCrontab(), initial);
    }

    // Leaves out -u for one's own table, since giving it is a matter for root.
    static QStringList userArguments() {
        return user == currentUser() ? QStringList{} : QStringList{"-u", user};
    }

    static QByteArray readCrontab() {
        const Outcome listed = run("crontab", userArguments() << "-l");
        // crontab -l also fails when the user has no table, and that counts as an empty one here.
        return listed.exitCode == 0 ? listed.out : QByteArray();
    }

    static void writeCrontab(const QByteArray& text) {
        // The exit code of -r is not looked at, because it reports an error when there is no table
        // to remove.
        if (text.isEmpty())
            run("crontab", userArguments() << "-r");
        else
            EXPECT_EQ(run("crontab", userArguments() << "-", text).exitCode, 0);
    }

    static Outcome schtasks(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value set in the tester's shell must not reach the command, which is meant to work
        // with the real crontab here.
        environment.remove("QUORVANE_CRONTAB");
        return run(QUORVANE_BUILD_DIR "/schtasks", arguments, {}, environment);
    }

    // The program's own registration, split as the program splits it when it runs the
    // command, with the test user's crontab in place of root's.
    QStringList registration(const Days& days = mondayWednesday, const QTime& time = QTime(7, 30),
                             int repetirbackup = 2) const {
        QStringList arguments =
            splitCommandLine(buildScheduleCommand(days, time, program, repetirbackup));
        // The program name goes, because schtasks() starts the built command by its full path.
        EXPECT_EQ(arguments.takeFirst(), "schtasks");
        // Only the user is exchanged; the other arguments stay as buildScheduleCommand made them.
        arguments[arguments.indexOf("SYSTEM")] = user;
        return arguments;
    }

    // A warning on the error stream fails the test even if the exit code is 0.
    void expectRegistered(const Outcome& outcome) const {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.constData();
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.constData();
    }

    // Static, because the user and the saved table belong to the whole suite, while the program
    // folder further down is new for each test.
    static inline QString user;
    static inline QByteArray saved;
    // Holds another task's block with the same kind of markers, so the tests also show that only
    // the block with the right name is touched.
    static inline const QByteArray initial =
        "# the user's own lines\nMAILTO=\"\"\n15 4 * * * /usr/bin/true\n"
        "# BEGIN quorvane task Otra\n0 2 * * 6 /opt/otra/quorvane /Backup\n"
        "# END quorvane task Otra\n";

    QTemporaryDir programDir;
    QString folder;
    QString program;
};

TEST_F(SchtasksCrontab, RegistersMondayAndWednesdayEveryTwoHours) {
    expectRegistered(schtasks(registration()));

    const SplitCrontab crontab = splitAtBlock(readCrontab(), "Quorvane");
    EXPECT_EQ(crontab.outside, initial);
    EXPECT_EQ(crontab.blocks, 1);
    std::set<Trigger> expected;
    // Starting at 07:30 and repeating for 24 hours gives twelve starts for each ticked day, nine
    // up to 23:30 and three after midnight. Those of Monday fall on Tuesday, those of Wednesday on
    // Thursday. 07:30 of the following day is not one of them.
    for (const int day : {Mon, Wed}) {
        for (const int hour : {7, 9, 11, 13, 15, 17, 19, 21, 23})
            expected.insert({day, hour, 30});
        for (const int hour : {1, 3, 5}) // past midnight: the next weekday
            expected.insert({day + 1, hour, 30});
    }
    EXPECT_EQ(triggersOfCronLines(crontab.block), expected);
    // The start has no seconds, so the block holds no note about them and each of its lines must
    // be an entry.
    for (const QByteArray& line : crontab.block)
        EXPECT_TRUE(line.endsWith(" && env -u DISPLAY -u WAYLAND_DISPLAY '" + program.toUtf8() +
                                  "' /Backup"))
            << line.constData();
}

// The command part of a crontab line as cron hands it to sh: "\\%" gives "%", and the first
// "%" without a backslash ends the command (what follows would be its standard input).
QByteArray asCronRunsIt(const QByteArray& command) {
    QByteArray shell;
    for (qsizetype i = 0; i < command.size(); ++i) {
        // Takes both characters at once, so the percent sign is not seen again as the end of the
        // command: 100\% x gives 100% x. A backslash before another character stays.
        if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '%') {
            shell += '%';
            ++i;
        } else if (command[i] == '%') {
            break;
        } else {
            shell += command[i];
        }
    }
    return shell;
}

// A failed ASSERT leaves only this function; the calling test goes on. The file is closed before
// it is made executable, as a program still open for writing cannot be started.
void writeScript(const QString& path, const QByteArray& script) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Runs the registered entry through sh the way cron would and looks at what it really started, for
// folder names with a dollar, a single quote, double quotes and percent signs.
TEST_F(SchtasksCrontab, EntryStartsExactlyTheProgramInItsFolderWithBackupAndNoDisplay) {
    const char* const folderNames[] = {
        "Quorvane $HOME dir",
        // A quote once ended the path early: cron then ran "<folder>/a" instead.
        "a' b",
        "100% \"seguro\" 50%x",
    };
    // What a path cut short at the quote would run instead of the program.
    writeScript(programDir.path() + "/a", "#!/bin/sh\necho wrong > \"$(dirname \"$0\")/wrong\"\n");
    for (const char* name : folderNames) {
        SCOPED_TRACE(name);
        folder = programDir.path() + '/' + QString::fromUtf8(name);
        program = folder + "/quorvane";
        ASSERT_TRUE(QDir().mkpath(folder));
        // A file left by the row before would otherwise pass for a start in this one.
        QFile::remove(programDir.path() + "/started");
        // A stand-in program that writes down where and how it was started.
        writeScript(program, "#!/bin/sh\n{ pwd; echo \"$@\"; echo \"display=${DISPLAY-none}\"; } > "
                             "../started\n");
        expectRegistered(schtasks(registration(friday, QTime(6, 0))));

        const QList<QByteArray> block = splitAtBlock(readCrontab(), "Quorvane").block;
        ASSERT_FALSE(block.isEmpty());
        // The start is at a whole minute, so no note comes first and the first line is an entry.
        const QByteArray entry = block.first();
        const QByteArray command = entry.mid(entry.indexOf(" cd ") + 1); // after the five fields
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With DISPLAY set for sh, "display=none" can only come from the entry having removed it.
        environment.insert("DISPLAY", ":99");
        EXPECT_EQ(run("/bin/sh", {"-c", QString::fromUtf8(asCronRunsIt(command))}, {}, environment)
                      .exitCode,
                  0)
            << command.constData();

        QFile started(programDir.path() + "/started");
        ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << command.constData();
        // The script writes to ../started, so the file is found here only if the entry went into
        // the program's folder first. Its three lines are that folder, the arguments and the
        // display.
        EXPECT_EQ(started.readAll(), folder.toUtf8() + "\n/Backup\ndisplay=none\n");
        EXPECT_FALSE(QFile::exists(programDir.path() + "/wrong")) << command.constData();
    }
}

TEST_F(SchtasksCrontab, RegisteringAgainReplacesTheBlockWithoutDuplicating) {
    expectRegistered(schtasks(registration()));
    // Seconds are dropped and an interval of 0 means no repetition, so 22:15:30 on Saturday leaves
    // the single start 22:15. Registering it twice shows that the same request again adds nothing.
    const QStringList weekly = registration(saturday, QTime(22, 15, 30), 0);
    expectRegistered(schtasks(weekly));
    expectRegistered(schtasks(weekly));

    const SplitCrontab crontab = splitAtBlock(readCrontab(), "Quorvane");
    EXPECT_EQ(crontab.outside, initial);
    EXPECT_EQ(crontab.blocks, 1);
    EXPECT_EQ(triggersOfCronLines(crontab.block), (std::set<Trigger>{{Sat, 22, 15}}));
}

TEST_F(SchtasksCrontab, WithoutForceAnExistingTaskStaysAsItWas) {
    expectRegistered(schtasks(registration()));
    const QByteArray before = readCrontab();

    QStringList withoutForce = registration(sunday, QTime(10, 0));
    // /F is what allows replacing, and the program's own command line carries it.
    withoutForce.removeAll("/F");
    const Outcome refused = schtasks(withoutForce);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains("already exists")) << refused.err.constData();
    EXPECT_EQ(readCrontab(), before);
}

TEST_F(SchtasksCrontab, NoWeekdayRemovesTheTask) {
    struct Case {
        const char* name;
        QStringList arguments;
    };
    // Splitting the program's line leaves no argument for the missing days, so /TN follows /D
    // directly. This list has a real empty argument there, and both forms must mean no day.
    QStringList emptyDayArgument = registration(noDay);
    emptyDayArgument.insert(emptyDayArgument.indexOf("/D") + 1, "");
    const Case cases[] = {
        {"no weekday ticked: nothing between /D and /TN", registration(noDay)},
        {"an empty argument after /D", emptyDayArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRegistered(schtasks(registration()));
        // Makes sure the task is there before it is removed; otherwise the comparison with initial
        // would hold without any removal.
        ASSERT_NE(readCrontab(), initial);
        expectRegistered(schtasks(c.arguments));
        EXPECT_EQ(readCrontab(), initial);
    }
}

// A task is registered first, so that a wrong removal shows as well as a wrong entry. This matters
// for the day code XX: taken as an empty day list, it would delete the task instead of being
// refused.
TEST_F(SchtasksCrontab, MalformedCommandLineLeavesTheCrontabByteForByte) {
    expectRegistered(schtasks(registration()));
    const QByteArray before = readCrontab();

    struct Case {
        const char* name;
        QStringList arguments;
    };
    // Takes out /RI with its value and puts /RI back as the last argument, where no value can
    // follow.
    QStringList missingValue = registration();
    missingValue.remove(missingValue.indexOf("/RI"), 2);
    missingValue << "/RI";
    const Case cases[] = {
        {"unknown option", registration() << "/XYZ"},
        {"missing value", missingValue},
        {"hour 25", replaced(registration(), "/ST", "25:00:00")},
        {"bad day code", replaced(registration(), "/D", "MON,FUN")},
        {"bad day code with no other day", replaced(registration(), "/D", "XX")},
        {"interval zero", replaced(registration(), "/RI", "0")},
        {"command not quoted", QStringList(registration()).replaceInStrings("'", "")},
        {"no verb", {"/TN", "Quorvane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = schtasks(c.arguments);
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.err.startsWith("ERROR: ")) << outcome.err.constData();
        EXPECT_EQ(readCrontab(), before);
    }
}

TEST_F(SchtasksCrontab, DeleteRemovesTheTaskAndRefusesAMissingOne) {
    expectRegistered(schtasks(registration()));
    expectRegistered(schtasks({"/delete", "/TN", "Quorvane", "/RU", user, "/F"}));
    EXPECT_EQ(readCrontab(), initial);

    // The same command again must fail, /F or not, since the task is gone by now, and the rest of
    // the crontab must stay.
    const Outcome missing = schtasks({"/delete", "/TN", "Quorvane", "/RU", user, "/F"});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(readCrontab(), initial);
}

} // namespace
