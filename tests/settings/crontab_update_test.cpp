/*
 * Checks the step from a TaskRequest to the new text of the crontab: the lines of the task's
 * block, the rules for registering, replacing and removing, and the arguments that choose whose
 * crontab is used. The crontab goes in and comes out as text, so no crontab command runs here.
 */
#include "schtasks/crontab_update.h"

#include "common/errors.h"
#include "schtasks/crontab_io.h"

#include <gtest/gtest.h>

namespace {

// Day 0 is Monday, which cron writes as 1. The start is kept in minutes of the day, 7:30 being 7 *
// 60 + 30 = 450, with the seconds apart. force is left at its default.
TaskRequest mondayAt(int hour, int minute, int second) {
    TaskRequest request;
    request.name = "Quorvane";
    request.days = {0};
    request.startMinuteOfDay = hour * 60 + minute;
    request.startSecond = second;
    request.command = {"/opt/q/quorvane", {"/Backup"}};
    return request;
}

const QByteArray command =
    "cd '/opt/q' && env -u DISPLAY -u WAYLAND_DISPLAY '/opt/q/quorvane' /Backup";

// Cron has no field for seconds. With 45 seconds the entry still says 30 7, and a comment line
// before it tells of the difference.
TEST(TaskBlockLines, OneCronLinePerGroupAndANoteForDroppedSeconds) {
    EXPECT_EQ(taskBlockLines(mondayAt(7, 30, 0)), QList<QByteArray>{"30 7 * * 1 " + command});
    EXPECT_EQ(taskBlockLines(mondayAt(7, 30, 45)),
              (QList<QByteArray>{
                  "# Starts at 07:30 instead of 07:30:45: cron starts tasks on whole minutes.",
                  "30 7 * * 1 " + command}));
}

// Each step works on the text the step before it gave, so the user's own line has to survive the
// whole chain.
TEST(UpdatedCrontab, RegistersReplacesAndRemoves) {
    const QByteArray mine = "0 0 * * * mine\n";
    const QByteArray registered = updatedCrontab(mondayAt(7, 30, 0), mine).crontab;
    EXPECT_TRUE(registered.startsWith(mine));
    EXPECT_TRUE(registered.contains("\n30 7 * * 1 " + command + "\n"));

    TaskRequest later = mondayAt(8, 0, 0);
    // The task is already in the crontab, and replacing it takes force.
    later.force = true;
    const QByteArray replaced = updatedCrontab(later, registered).crontab;
    EXPECT_FALSE(replaced.contains("30 7 * * 1"));
    EXPECT_TRUE(replaced.contains("\n0 8 * * 1 " + command + "\n"));

    // A request without days removes the task, and needs no force for it. Where there is no such
    // task the crontab just stays as it is.
    TaskRequest noDays = mondayAt(8, 0, 0);
    noDays.days.clear();
    EXPECT_EQ(updatedCrontab(noDays, replaced).crontab, mine);
    EXPECT_EQ(updatedCrontab(noDays, mine).crontab, mine);

    TaskRequest removal;
    removal.action = TaskRequest::Action::Delete;
    // The lower-case name still finds the block of "Quorvane".
    removal.name = "quorvane";
    EXPECT_EQ(updatedCrontab(removal, replaced).crontab, mine);
}

TEST(UpdatedCrontab, RefusesToOverwriteWithoutForceAndToDeleteWhatIsMissing) {
    const QByteArray registered = updatedCrontab(mondayAt(7, 30, 0), "").crontab;
    EXPECT_THROW(updatedCrontab(mondayAt(8, 0, 0), registered), AppError);

    TaskRequest removal;
    removal.action = TaskRequest::Action::Delete;
    removal.name = "Quorvane";
    EXPECT_THROW(updatedCrontab(removal, "0 0 * * * mine\n"), AppError);
}

// An empty list means a plain crontab call on one's own table. Only the rows run as root give
// "-u", and there SYSTEM becomes "root".
TEST(CrontabUserArguments, SystemMeansRootOnlyForRoot) {
    struct Case {
        const char* name;
        QString runAs;
        QString currentUser;
        bool isRoot;
        QStringList expected;
    };
    const Case cases[] = {
        {"SYSTEM as root", "SYSTEM", "root", true, {"-u", "root"}},
        {"system in lower case as root", "system", "root", true, {"-u", "root"}},
        {"SYSTEM as a user: own crontab", "SYSTEM", "ana", false, {}},
        {"no /RU: own crontab", "", "ana", false, {}},
        {"oneself by name", "ana", "ana", false, {}},
        {"another user", "quorvanetest", "root", true, {"-u", "quorvanetest"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crontabUserArguments(c.runAs, c.currentUser, c.isRoot), c.expected);
    }
}

} // namespace
