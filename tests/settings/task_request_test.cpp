/*
 * Checks how a schtasks-style command line is parsed into a TaskRequest, and how a TaskCommand
 * becomes the shell text of a crontab entry. Many parser cases take the full list from
 * registration() and alter one option through replaced() or without(), so a failing case points at
 * that option. Accepted lines are compared field by field, while rejected ones must throw an
 * AppError whose message holds a given piece of text. The cronCommand() tests build their
 * TaskCommand directly, so they do not depend on the parser.
 */
#include "schtasks/task_request.h"

#include "common/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

// The arguments of the program's own registration, as the command line splits them.
QStringList registration() {
    // The helpers below work by position: an option that takes a value has it as the very next
    // element, while /F and /IT stand alone.
    return {"/create",
            "/SC",
            "WEEKLY",
            "/D",
            "MON,WED",
            "/TN",
            "Quorvane",
            "/ST",
            "07:30:00",
            "/TR",
            "'/opt/Quorvane dir/quorvane' /Backup",
            "/RL",
            "HIGHEST",
            "/RU",
            "SYSTEM",
            "/F",
            "/IT",
            "/DU",
            "24:00",
            "/RI",
            "120"};
}

// Works on its own copy, so the caller's list stays as it was. The option must be in the list with
// a value behind it: for an absent one indexOf() gives -1, and the write would land on element 0,
// the verb.
QStringList replaced(QStringList arguments, const QString& option, const QString& value) {
    arguments[arguments.indexOf(option) + 1] = value;
    return arguments;
}

// The count includes the matched element itself: 2 drops an option with its value, 1 drops a lone
// switch such as /F. Naming a value instead, as with "MON,WED" and 1, leaves its option behind
// without a value. The text must occur in the list, because remove() needs a valid index.
QStringList without(QStringList arguments, const QString& option, int count) {
    arguments.remove(arguments.indexOf(option), count);
    return arguments;
}

TEST(ParseTaskRequest, ReadsTheProgramsRegistration) {
    const TaskRequest request = parseTaskRequest(registration());
    EXPECT_EQ(request.action, TaskRequest::Action::Create);
    EXPECT_EQ(request.name, "Quorvane");
    // Days count from Monday as 0, so MON,WED gives 0 and 2.
    EXPECT_EQ(request.days, (WeekdaySet{0, 2}));
    // The start is held as minutes since midnight, here 450, with the seconds kept apart.
    EXPECT_EQ(request.startMinuteOfDay, 7 * 60 + 30);
    EXPECT_EQ(request.startSecond, 0);
    // The enclosing single quotes are gone, and the blank inside them has not split the path.
    EXPECT_EQ(request.command.program, "/opt/Quorvane dir/quorvane");
    EXPECT_EQ(request.command.arguments, QStringList{"/Backup"});
    EXPECT_TRUE(request.force);
    EXPECT_EQ(request.runAs, "SYSTEM");
    // An ASSERT, since the next two lines dereference the optional.
    ASSERT_TRUE(request.repetition);
    EXPECT_EQ(request.repetition->intervalMinutes, 120);
    // /DU is written as hours and minutes, so "24:00" becomes 1440, whereas /RI is already a plain
    // number of minutes.
    EXPECT_EQ(request.repetition->durationMinutes, 24 * 60);
}

TEST(ParseTaskRequest, AcceptedVariants) {
    struct Case {
        const char* name;
        QStringList arguments;
        WeekdaySet days;
        int startMinute;
        int startSecond;
        bool force;
    };
    // A blank /D, a /D without its value and no /D at all give an empty set; all seven days take
    // "*". With the value left out, /D is followed directly by /TN, which must still be read as an
    // option and not as a day list. The expected 450 is the 07:30 of registration(), and "9:05"
    // gives 9 * 60 + 5 = 545. The lower-case case also shows that /F, /RU, /RL, /DU and /RI may be
    // absent.
    const Case cases[] = {
        {"blank day list", replaced(registration(), "/D", ""), {}, 450, 0, true},
        {"day list left out after /D", without(registration(), "MON,WED", 1), {}, 450, 0, true},
        {"no /D at all", without(registration(), "/D", 2), {}, 450, 0, true},
        {"lower-case options and days",
         QStringList{"/CREATE", "/sc", "weekly", "/d", "sun,sat", "/tn", "x", "/st", "23:59:59",
                     "/tr", "'/q' /Backup"},
         {5, 6},
         23 * 60 + 59,
         59,
         false},
        {"every day", replaced(registration(), "/D", "*"), {0, 1, 2, 3, 4, 5, 6}, 450, 0, true},
        {"hours and minutes only", replaced(registration(), "/ST", "9:05"), {0, 2}, 545, 0, true},
        {"no /F", without(registration(), "/F", 1), {0, 2}, 450, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskRequest request = parseTaskRequest(c.arguments);
        EXPECT_EQ(request.days, c.days);
        EXPECT_EQ(request.startMinuteOfDay, c.startMinute);
        EXPECT_EQ(request.startSecond, c.startSecond);
        EXPECT_EQ(request.force, c.force);
    }
}

TEST(ParseTaskRequest, MalformedCommandLinesAreRejectedWithTheirReason) {
    struct Case {
        const char* name;
        QStringList arguments;
        // A part of the message, not the whole; where a value is refused, it is often that value
        // in double quotes.
        const char* reason;
    };
    // Each line breaks one rule. A value can be missing in two ways: /DU moved to the very end has
    // nothing after it, and /TN followed by /F meets an option where its value belongs. /RI and
    // /DU are refused when only one of them is given. A delete needs /TN as well, and does not
    // accept /ST.
    const Case cases[] = {
        {"no verb", {}, "/create or /delete"},
        {"unknown verb", {"/change", "/TN", "x"}, "\"/change\""},
        {"unknown option", registration() << "/Z", "\"/Z\""},
        {"value where an option belongs", registration() << "extra", "\"extra\""},
        {"option twice", registration() << "/F", "/F is given more than once"},
        {"missing value at the end", without(registration(), "/DU", 2) << "/DU",
         "/DU needs a value"},
        {"option instead of a value", replaced(registration(), "/TN", "/F"), "/TN needs a value"},
        {"missing name", without(registration(), "/TN", 2), "/TN is missing"},
        {"blank name", replaced(registration(), "/TN", " "), "task name"},
        {"name with a line break", replaced(registration(), "/TN", "a\nb"), "task name"},
        {"hour 25", replaced(registration(), "/ST", "25:00:00"), "\"25:00:00\""},
        {"minute 60", replaced(registration(), "/ST", "07:60:00"), "\"07:60:00\""},
        {"time in words", replaced(registration(), "/ST", "noon"), "\"noon\""},
        {"bad day code", replaced(registration(), "/D", "MON,XYZ"), "\"XYZ\""},
        {"empty day between commas", replaced(registration(), "/D", "MON,,WED"), "Invalid day"},
        {"other schedule", replaced(registration(), "/SC", "DAILY"), "/SC WEEKLY"},
        {"interval zero", replaced(registration(), "/RI", "0"), "\"0\""},
        {"interval in words", replaced(registration(), "/RI", "two"), "\"two\""},
        {"negative interval", replaced(registration(), "/RI", "-5"), "\"-5\""},
        {"interval without duration", without(registration(), "/DU", 2), "go together"},
        {"bad duration", replaced(registration(), "/DU", "24h"), "\"24h\""},
        {"bad run level", replaced(registration(), "/RL", "TOP"), "\"TOP\""},
        {"command without quotes", replaced(registration(), "/TR", "/opt/q /Backup"), "/TR"},
        {"command without closing quote", replaced(registration(), "/TR", "'/opt/q /Backup"),
         "closing quote"},
        {"text glued to the quoted path", replaced(registration(), "/TR", "'/opt/q'/Backup"),
         "right after"},
        {"relative program path", replaced(registration(), "/TR", "'quorvane' /Backup"),
         "not absolute"},
        {"line break in the command", replaced(registration(), "/TR", "'/opt/q' /Backup\necho"),
         "control character"},
        {"backslash in the program path", replaced(registration(), "/TR", "'/opt/a\\b/q' /Backup"),
         "backslash"},
        {"delete without a name", {"/delete", "/F"}, "/TN is missing"},
        {"delete with a create option", {"/delete", "/TN", "x", "/ST", "07:00"}, "\"/ST\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda puts the call off until the matcher runs it and can catch the exception. No
        // exception, or one of another type, fails the case too.
        EXPECT_THAT([&] { parseTaskRequest(c.arguments); },
                    ThrowsMessage<AppError>(HasSubstr(c.reason)));
    }
}

// The path is not escaped inside its single quotes, so the first quote met need not be the closing
// one. In '/home/u/a' b/quorvane' /Backup the inner quote is even followed by a blank, yet the
// path runs on to the later quote. In '/home/u/q'' the first of the two final quotes belongs to
// the path and the second closes it.
TEST(ParseTaskCommand, AProgramPathWithQuotesBlanksAndPercentComesBackWhole) {
    const struct {
        const char* name;
        QString value;
        QString program;
    } cases[] = {
        {"plain", "'/opt/q/quorvane' /Backup", "/opt/q/quorvane"},
        {"a quote and a blank", "'/home/u/a' b/quorvane' /Backup", "/home/u/a' b/quorvane"},
        {"a path that ends in a quote", "'/home/u/q'' /Backup", "/home/u/q'"},
        {"percent and double quotes", "'/opt/100% \"x\"/quorvane' /Backup",
         "/opt/100% \"x\"/quorvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskCommand command = parseTaskCommand(c.value);
        EXPECT_EQ(command.program, c.program);
        EXPECT_EQ(command.arguments, QStringList{"/Backup"});
    }
}

TEST(ParseTaskRequest, DeleteNamesTheTaskAndWhoseCrontab) {
    // The verb and /f are recognised whatever their case. No schedule or command is given, and a
    // delete parses without them.
    const TaskRequest request =
        parseTaskRequest({"/Delete", "/TN", "Quorvane", "/RU", "ana", "/f"});
    EXPECT_EQ(request.action, TaskRequest::Action::Delete);
    EXPECT_EQ(request.name, "Quorvane");
    EXPECT_EQ(request.runAs, "ana");
    EXPECT_TRUE(request.force);
}

TEST(CronCommand, StartsTheProgramInItsFolderWithoutDisplayQuotedForShAndCron) {
    struct Case {
        const char* name;
        TaskCommand command;
        QByteArray expected;
    };
    // The && keeps the program from starting when its folder cannot be entered. Single quotes stop
    // sh from expanding $HOME or splitting at blanks. A quote inside an argument closes the
    // string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. Cron turns a
    // bare percent sign into a line break, hence the backslash before it, inside the quotes as
    // well. A plain word such as /Backup stays unquoted, and a program directly under the root
    // gets "/" as its folder.
    const Case cases[] = {
        {"plain",
         {"/opt/q/quorvane", {"/Backup"}},
         "cd '/opt/q' && env -u DISPLAY -u WAYLAND_DISPLAY '/opt/q/quorvane' /Backup"},
        {"blanks and dollar stay literal",
         {"/home/a b/$HOME/quorvane", {"/Backup"}},
         "cd '/home/a b/$HOME' && env -u DISPLAY -u WAYLAND_DISPLAY '/home/a b/$HOME/quorvane' "
         "/Backup"},
        {"single quote in an argument",
         {"/q", {"it's"}},
         "cd '/' && env -u DISPLAY -u WAYLAND_DISPLAY '/q' 'it'\\''s'"},
        {"percent escaped for cron",
         {"/opt/100%/q", {"/Backup", "50%"}},
         "cd '/opt/100\\%' && env -u DISPLAY -u WAYLAND_DISPLAY '/opt/100\\%/q' /Backup '50\\%'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cronCommand(c.command), c.expected);
    }
}

// The task must find the files where the window saved them (an installed program keeps them in
// $XDG_CONFIG_HOME/quorvane); cron does not pass the session's XDG_CONFIG_HOME on.
TEST(CronCommand, CarriesTheRegisteringUsersConfigHome) {
    const TaskCommand command{"/usr/lib/quorvane/quorvane", {"/Backup"}};
    // env reads its -u options first, then assignments, then the program, so XDG_CONFIG_HOME has
    // to stand between the last -u and the path. Its value gets the same quoting and percent
    // escape as the path.
    const struct {
        const char* name;
        QString configHome;
        QByteArray expected;
    } cases[] = {
        {"unset", {}, "env -u DISPLAY -u WAYLAND_DISPLAY '/usr/lib/quorvane/quorvane' /Backup"},
        {"absolute", "/home/ana/.cfg x",
         "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='/home/ana/.cfg x' "
         "'/usr/lib/quorvane/quorvane' /Backup"},
        {"relative, which the program ignores too", "cfg",
         "env -u DISPLAY -u WAYLAND_DISPLAY '/usr/lib/quorvane/quorvane' /Backup"},
        {"percent", "/home/ana/100%",
         "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='/home/ana/100\\%' "
         "'/usr/lib/quorvane/quorvane' /Backup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing only the end leaves out the leading cd part, which the test above covers. An
        // unwanted XDG_CONFIG_HOME is still noticed, because it would stand inside the compared
        // text.
        EXPECT_TRUE(cronCommand(command, c.configHome).endsWith(c.expected))
            << cronCommand(command, c.configHome).toStdString();
    }
}

} // namespace
