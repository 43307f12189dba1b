/*
 * Checks the schtasks command line that registers the weekly backup, and the check of the
 * program's path that goes with it. Most tests compare the whole line with expectedLine, so
 * options, order and blanks are all fixed. One test splits the line again with splitCommandLine,
 * to show that the path reaches the scheduler command unchanged.
 */
#include "settings/schedule_command.h"

#include "platform/process.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using Days = std::array<bool, 7>; // Monday .. Sunday
constexpr Days monday{true, false, false, false, false, false, false};

const QString path = QStringLiteral("/opt/quorvane/quorvane");

// Two blanks stand before /TN whatever the days are. With an empty day list the one after /D joins
// them, which makes the three blanks named in the test below.
QString expectedLine(const QString& days, const QString& time, const QString& program,
                     const QString& repetition) {
    return "schtasks /create /SC WEEKLY /D " + days + "  /TN Quorvane /ST " + time + " /TR \"'" +
           program + "' /Backup\" /RL HIGHEST /RU SYSTEM /F /IT" + repetition;
}

TEST(BuildScheduleCommand, DayListFollowsTheTickedBoxesMondayFirst) {
    struct Case {
        const char* name;
        Days days;
        QString dayList;
    };
    const Case cases[] = {
        {"only Tuesday", {false, true, false, false, false, false, false}, "TUE"},
        {"all seven", {true, true, true, true, true, true, true}, "MON,TUE,WED,THU,FRI,SAT,SUN"},
        {"weekend", {false, false, false, false, false, true, true}, "SAT,SUN"},
        {"Monday and Sunday", {true, false, false, false, false, false, true}, "MON,SUN"},
        {"no weekday: three blanks between /D and /TN", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildScheduleCommand(c.days, QTime(7, 30), path, 0),
                  expectedLine(c.dayList, "07:30:00", path, ""));
    }
}

TEST(BuildScheduleCommand, StartTimeIsTwoDigitsWhateverTheLocale) {
    // A default-made QLocale is a copy of the current default. The default holds for the whole
    // process, so it is put back at the end for the tests that run later.
    const QLocale saved;
    // Locales differ in the digits and the order they use for a time, but /ST needs plain
    // HH:mm:ss: 9:05 must give 09:05:00 in each of them.
    for (const char* locale : {"de_DE", "en_US", "ar_EG"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        EXPECT_TRUE(
            buildScheduleCommand(monday, QTime(9, 5), path, 0).contains("/ST 09:05:00 /TR"));
        EXPECT_TRUE(
            buildScheduleCommand(monday, QTime(21, 45, 7), path, 0).contains("/ST 21:45:07 /TR"));
    }
    QLocale::setDefault(saved);
}

TEST(BuildScheduleCommand, RepetitionOnlyForAPositiveInterval) {
    struct Case {
        const char* name;
        int repetirbackup;
        QString repetition;
    };
    // The interval is typed in hours and written in minutes: 3 gives 180. The largest int times 60
    // is 128849018820, too big for 32 bits, so the product has to be worked out in a wider type.
    const Case cases[] = {
        {"zero", 0, ""},
        {"negative", -1, ""},
        {"three hours", 3, " /DU 24:00 /RI 180"},
        {"largest int does not wrap", 2147483647, " /DU 24:00 /RI 128849018820"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildScheduleCommand(monday, QTime(7, 30), path, c.repetirbackup),
                  expectedLine("MON", "07:30:00", path, c.repetition));
    }
}

TEST(BuildScheduleCommand, PathWithBlanksStaysWholeInsideSingleQuotes) {
    const QString withBlanks = QStringLiteral("/home/ana/Mis programas/Quorvane 2/quorvane");
    EXPECT_TRUE(
        buildScheduleCommand(monday, QTime(7, 30), withBlanks, 0)
            .contains(" /TR \"'/home/ana/Mis programas/Quorvane 2/quorvane' /Backup\" /RL"));
}

// Split as the program splits it when it runs the command, the task's command holds the path
// exactly as it is.
TEST(BuildScheduleCommand, TheTaskCommandKeepsQuotesAndPercentOfThePath) {
    // These paths hold the characters that matter to quoting: a single quote, double quotes, a
    // percent sign, and a backslash right before a double quote.
    for (const QString& program :
         {QStringLiteral("/home/u/a' b/quorvane"), QStringLiteral("/opt/100% \"x\"/quorvane"),
          QStringLiteral("/opt/dir\\\"/quorvane")}) {
        SCOPED_TRACE(program.toStdString());
        const QStringList arguments =
            splitCommandLine(buildScheduleCommand(monday, QTime(7, 30), program, 0));
        const qsizetype tr = arguments.indexOf(QStringLiteral("/TR"));
        // With /TR missing, indexOf gives -1 and tr + 1 would be the first argument, so the test
        // stops here.
        ASSERT_GE(tr, 0);
        // The single quotes around the path are part of the argument, and a quote inside the path
        // is not escaped. Whoever reads it cannot take the first quote after the opening one as
        // the end of the path.
        EXPECT_EQ(arguments.value(tr + 1), u'\'' + program + QStringLiteral("' /Backup"));
        // The next option in its place shows that the argument ended where it should and did not
        // swallow or spill anything.
        EXPECT_EQ(arguments.value(tr + 2), QStringLiteral("/RL"));
    }
}

// Quotes, blanks and percent signs can be carried through to cron, so they pass. For a line break,
// a tab or a backslash the function gives a message instead, which begins like the one for a
// failed registration.
TEST(ScheduleProgramPath, OnlyAPathCronWouldChangeIsRefused) {
    const struct {
        const char* name;
        QString path;
        bool refused;
    } cases[] = {
        {"plain", "/usr/lib/quorvane/quorvane", false},
        {"blanks, quotes and percent", "/home/u/a' b/100% \"x\"/quorvane", false},
        {"a line break", "/home/u/a\nb/quorvane", true},
        {"a tab", "/home/u/a\tb/quorvane", true},
        {"a backslash", "/home/u/a\\b/quorvane", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> problem = scheduleProgramPathProblem(c.path);
        EXPECT_EQ(problem.has_value(), c.refused);
        if (problem) {
            EXPECT_TRUE(problem->startsWith(
                QStringLiteral("No se ha registrado la copia programada \"Quorvane\"")));
        }
    }
}

TEST(BuildScheduleCommand, MondayAndWednesdayEveryTwoHours) {
    const QString line = buildScheduleCommand({true, false, true, false, false, false, false},
                                              QTime(7, 30), path, 2);
    EXPECT_EQ(line, expectedLine("MON,WED", "07:30:00", path, " /DU 24:00 /RI 120"));
    // The interval is the last thing in the line, with no blank after it.
    EXPECT_TRUE(line.endsWith("120"));
}

} // namespace
