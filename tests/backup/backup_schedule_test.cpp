/*
 * Checks, on fixed UTC times, what is decided from a weekly schedule and the recorded runs:
 * whether a start was missed, how long the gap between two starts can get, and since when there
 * has been no good run. Most checks are tables whose row name goes into the trace of a failure.
 * Two functions work as a chain: lastDoneRunStart picks the run that counts from a newest-first
 * list, and missedRunDue compares its start with the schedule. The tests share only the helpers
 * that build times, schedules and runs.
 */
#include "backup/backup_schedule.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this through argument-dependent lookup, so it stands in the global namespace
// beside QDateTime and not in the unnamed one below. A failed comparison then shows readable
// dates, to the second.
inline void PrintTo(const QDateTime& time, std::ostream* out) {
    *out << time.toString(Qt::ISODate).toStdString();
}

namespace {

using std::chrono::hours;
using std::chrono::seconds;

// One bit for each weekday, Monday lowest: the cases below also write Tuesday as 2, Sunday as 64
// and all seven as 0x7F. 0x80 lies outside those seven and means every day with no weekday bit
// set.
constexpr std::uint8_t monday = 1, thursday = 8, wednesday = 4, everyDay = 0x80;

// December 2026: the 14th is a Monday. UTC, so no summer time shifts a case.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::UTC);
}

// repeatHours is the distance between the starts that follow from one scheduled day; 0 leaves just
// the one at the given time.
BackupSchedule schedule(std::uint8_t days, int hour, int minute, int repeatHours = 0) {
    return {days, QTime(hour, minute), repeatHours};
}

// A start is missed when it is later than the last run's start and no longer fresh: two minutes
// old is too early to tell, ten minutes old is due. Monday 7:30 repeated every 4 hours gives 7:30,
// 11:30, 15:30, 19:30, 23:30 and 3:30 on Tuesday. Tuesday 7:30 would be a full 24 hours after the
// first and is no start, so a run at 3:35 leaves nothing due at 8:00.
TEST(MissedRun, OneRunWhenAScheduledStartPassedSinceTheLastRunStarted) {
    const struct {
        const char* name;
        BackupSchedule schedule;
        // With no run recorded there is nothing to measure from, and the answer is false even when
        // a start has passed.
        std::optional<QDateTime> lastRunStart;
        QDateTime now;
        bool due;
    } cases[] = {
        {"monday's start missed", schedule(monday, 7, 30), at(13, 10, 0), at(15, 8, 0), true},
        {"run started after the start", schedule(monday, 7, 30), at(14, 7, 31), at(15, 8, 0),
         false},
        {"run started at the start itself", schedule(monday, 7, 30), at(14, 7, 30), at(15, 8, 0),
         false},
        {"several weeks missed is still due", schedule(monday, 7, 30), at(1, 9, 0), at(15, 8, 0),
         true},
        {"start ten minutes ago", schedule(2, 7, 50), at(14, 10, 0), at(15, 8, 0), true},
        {"start within the grace belongs to the task", schedule(2, 7, 58), at(14, 10, 0),
         at(15, 8, 0), false},
        {"no weekday scheduled", schedule(0, 7, 30, 2), at(1, 9, 0), at(15, 8, 0), false},
        {"every-day bit alone", schedule(everyDay, 7, 30), at(14, 20, 0), at(15, 8, 0), true},
        {"today not scheduled, last week's start done", schedule(wednesday, 7, 30), at(9, 7, 31),
         at(15, 8, 0), false},
        {"today's start still ahead", schedule(2, 9, 0), at(14, 10, 0), at(15, 8, 0), false},
        {"repetition later that day", schedule(monday, 7, 30, 4), at(14, 7, 35), at(14, 12, 0),
         true},
        {"repetition not yet reached", schedule(monday, 7, 30, 4), at(14, 7, 35), at(14, 11, 0),
         false},
        {"repetition past midnight", schedule(monday, 7, 30, 4), at(14, 23, 40), at(15, 4, 0),
         true},
        {"repetitions end within 24 hours", schedule(monday, 7, 30, 4), at(15, 3, 35), at(15, 8, 0),
         false},
        {"repeat of 24 hours adds no start", schedule(monday, 7, 30, 24), at(14, 8, 0),
         at(15, 8, 0), false},
        {"start just before midnight, now after it", schedule(monday, 23, 50), at(14, 20, 0),
         at(15, 0, 10), true},
        {"no run recorded yet", schedule(monday, 7, 30), std::nullopt, at(15, 8, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(missedRunDue(c.schedule, c.lastRunStart, c.now), c.due);
    }
}

TEST(MissedRun, OnlyARunThatReachedItsEndCountsAsDone) {
    // Every run starts at 3:00 on its own day, so the expected time tells which entry of the list
    // was picked.
    const auto run = [](int day, RunTrigger trigger, bool interrupted) {
        RunOutcome outcome;
        outcome.trigger = trigger;
        outcome.started = at(day, 3, 0);
        outcome.interrupted = interrupted;
        return outcome;
    };
    const struct {
        const char* name;
        std::vector<RunOutcome> runs; // newest first
        std::optional<QDateTime> expected;
    } cases[] = {
        {"nothing recorded", {}, std::nullopt},
        {"the newest ran to its end",
         {run(16, RunTrigger::Scheduled, false), run(15, RunTrigger::Button, false)},
         at(16, 3, 0)},
        {"the newest was interrupted",
         {run(16, RunTrigger::Scheduled, true), run(15, RunTrigger::CaughtUp, false)},
         at(15, 3, 0)},
        {"a restore is no backup",
         {run(16, RunTrigger::Restore, false), run(14, RunTrigger::Scheduled, false)},
         at(14, 3, 0)},
        {"a verification is no backup",
         {run(16, RunTrigger::Verification, false), run(14, RunTrigger::Scheduled, false)},
         at(14, 3, 0)},
        {"only interrupted runs", {run(16, RunTrigger::Scheduled, true)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lastDoneRunStart(c.runs), c.expected);
    }
    // A catch-up whose every job failed does not count either.
    const std::vector<RunOutcome> failedCatchUp{run(16, RunTrigger::CaughtUp, false),
                                                run(14, RunTrigger::Scheduled, false)};
    // The second argument is the start of a run to pass over. With the 16th passed over the answer
    // is the 14th; the next line shows that the same list without it gives the 16th, so the caller
    // has to say which run does not count.
    EXPECT_EQ(lastDoneRunStart(failedCatchUp, failedCatchUp[0].started), failedCatchUp[1].started);
    EXPECT_EQ(lastDoneRunStart(failedCatchUp), failedCatchUp[0].started);
    // The scheduled start of the 16th, interrupted, is still due at the next start.
    const std::vector<RunOutcome> interrupted = cases[2].runs;
    // Index 2 is the row "the newest was interrupted", so a row inserted above it would change
    // this check. The run that counts is the 15th at 3:00, and the start of the 16th at 3:00 is
    // later.
    EXPECT_TRUE(
        missedRunDue(schedule(everyDay, 3, 0), lastDoneRunStart(interrupted), at(16, 9, 0)));
}

TEST(MissedRun, LatestStartIsTheOneTheTaskRanLast) {
    EXPECT_EQ(latestScheduledStart(schedule(monday | thursday, 7, 30), at(15, 8, 0)),
              at(14, 7, 30));
    // The starts are Monday 7:30 and 17:30 and Tuesday 3:30, so the latest one can fall on a day
    // that is not scheduled itself.
    EXPECT_EQ(latestScheduledStart(schedule(monday, 7, 30, 10), at(15, 8, 0)), at(15, 3, 30));
    // A start at the very moment asked about already counts; the grace of missedRunDue plays no
    // part here.
    EXPECT_EQ(latestScheduledStart(schedule(monday, 7, 30), at(14, 7, 30)), at(14, 7, 30));
    EXPECT_EQ(latestScheduledStart(schedule(0, 7, 30), at(15, 8, 0)), std::nullopt);
}

// The gap is measured around the whole week, from the last repetition to the next scheduled day.
// Monday to Thursday is 3 days but Thursday to Monday is 4, so 4 is the period. Monday every 10
// hours ends on Tuesday at 3:30, which leaves 6 days and 4 hours until Monday 7:30.
TEST(SchedulePeriod, IsTheLongestGapBetweenStarts) {
    const struct {
        const char* name;
        BackupSchedule schedule;
        std::optional<seconds> period;
    } cases[] = {
        {"monday only", schedule(monday, 7, 30), hours(7 * 24)},
        {"monday and thursday", schedule(monday | thursday, 7, 30), hours(4 * 24)},
        {"every-day bit", schedule(everyDay, 7, 30), hours(24)},
        {"all seven weekdays", schedule(0x7F, 22, 0), hours(24)},
        {"daily every 8 hours", schedule(everyDay, 7, 30, 8), hours(8)},
        {"monday every 10 hours, past midnight", schedule(monday, 7, 30, 10), hours(6 * 24 + 4)},
        {"sunday late, repeated into monday", schedule(64, 20, 0, 6), hours(6 * 24 + 6)},
        {"nothing scheduled", schedule(0, 7, 30), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schedulePeriod(c.schedule), c.period);
    }
}

// The run lasts 60 seconds, so a case can tell its start from its end. The report counts as
// delivered either way, which leaves the errors as the one difference between good and failed.
RunOutcome run(const QDateTime& started, bool good) {
    RunOutcome outcome;
    outcome.started = started;
    outcome.ended = started.addSecs(60);
    outcome.errors = good ? 0 : 2;
    outcome.reportDelivered = true;
    return outcome;
}

// The limit is the schedule's period plus one day, or seven days when nothing is scheduled,
// counted from the end of the last good run. Weekly gives 8 days: a run 7 days ago is fine, one 9
// days ago is not. Daily gives 2 days, and the run in its case ended 2 days and 60 seconds ago,
// just past it.
TEST(Unprotected, AfterThePeriodAndADayWithoutAGoodRun) {
    const QDateTime now = at(15, 8, 0);
    const QDateTime nineDaysAgo = now.addDays(-9), sevenDaysAgo = now.addDays(-7);
    const struct {
        const char* name;
        BackupSchedule schedule;
        std::vector<RunOutcome> runs; // newest first
        // The end of the last good run, hence the added 60 seconds; when no run was good, the
        // start of the oldest recorded one.
        std::optional<QDateTime> since;
    } cases[] = {
        {"nothing recorded", schedule(monday, 7, 30), {}, std::nullopt},
        {"good run within a week and a day",
         schedule(monday, 7, 30),
         {run(sevenDaysAgo, true)},
         std::nullopt},
        {"good run nine days ago",
         schedule(monday, 7, 30),
         {run(nineDaysAgo, true)},
         nineDaysAgo.addSecs(60)},
        {"failed runs since the last good one",
         schedule(monday, 7, 30),
         {run(now.addDays(-1), false), run(nineDaysAgo, true)},
         nineDaysAgo.addSecs(60)},
        {"never a good run: since the first recorded",
         schedule(monday, 7, 30),
         {run(now.addDays(-1), false), run(now.addDays(-10), false)},
         now.addDays(-10)},
        {"daily schedule: two days is too long",
         schedule(everyDay, 7, 30),
         {run(now.addDays(-2).addSecs(-120), true)},
         now.addDays(-2).addSecs(-60)},
        {"no schedule: six days is fine",
         schedule(0, 7, 30),
         {run(now.addDays(-6), true)},
         std::nullopt},
        {"no schedule: eight days is too long",
         schedule(0, 7, 30),
         {run(now.addDays(-8), true)},
         now.addDays(-8).addSecs(60)},
        {"exactly at the limit is still fine",
         schedule(0, 7, 30),
         {run(now.addDays(-7).addSecs(-60), true)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unprotectedSince(c.schedule, c.runs, now), c.since);
    }
}

} // namespace
