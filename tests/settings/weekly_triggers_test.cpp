/*
 * Checks the two steps from a weekly schedule to crontab times: weeklyTriggers() spreads start
 * days, a start minute and an optional repetition into a set of day, hour and minute, and
 * cronTimeFields() packs such a set into few time fields. The packed fields are compared as text
 * and also read back through triggersOfCronLines(), which must return the very set they came from.
 */
#include "schtasks/weekly_triggers.h"

#include "cron_trigger_reader.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Monday is 0, as in WeekdaySet; cron has Sunday as 0, so Mon shows up as 1 in the time fields.
enum Day { Mon, Tue, Wed, Thu, Fri, Sat, Sun };

std::set<Trigger> triggersOf(const std::vector<Trigger>& list) {
    return {list.begin(), list.end()};
}

TEST(WeeklyTriggers, StartsOnEachDayAndRepeatsWithinTheDuration) {
    struct Case {
        const char* name;
        WeekdaySet days;
        int start;
        std::optional<Repetition> repetition;
        std::vector<Trigger> expected;
    };
    // A repetition fires at start + n * interval as long as n * interval is below the duration.
    // For Saturday 10:00 with 45 and 120, the offsets 0, 45 and 90 count and 135 does not. An
    // offset equal to the duration is left out as well.
    const Case cases[] = {
        {"weekly start only", {Mon, Thu}, 7 * 60 + 30, std::nullopt, {{Mon, 7, 30}, {Thu, 7, 30}}},
        {"no day, no start", {}, 7 * 60, Repetition{60, 1440}, {}},
        {"every six hours passes midnight onto the next day",
         {Tue},
         20 * 60,
         Repetition{360, 1440},
         {{Tue, 20, 0}, {Wed, 2, 0}, {Wed, 8, 0}, {Wed, 14, 0}}},
        {"Sunday wraps to Monday",
         {Sun},
         23 * 60 + 15,
         Repetition{480, 1440},
         {{Sun, 23, 15}, {Mon, 7, 15}, {Mon, 15, 15}}},
        {"a start exactly 24 hours later is not part of the run",
         {Fri},
         0,
         Repetition{720, 1440},
         {{Fri, 0, 0}, {Fri, 12, 0}}},
        {"an interval of a day or more keeps only the weekly start",
         {Wed},
         9 * 60,
         Repetition{1440, 1440},
         {{Wed, 9, 0}}},
        {"starts of neighbouring days that meet count once",
         {Mon, Tue},
         12 * 60,
         Repetition{720, 1440},
         {{Mon, 12, 0}, {Tue, 0, 0}, {Tue, 12, 0}, {Wed, 0, 0}}},
        {"duration shorter than a day",
         {Sat},
         10 * 60,
         Repetition{45, 120},
         {{Sat, 10, 0}, {Sat, 10, 45}, {Sat, 11, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(weeklyTriggers(c.days, c.start, c.repetition), triggersOf(c.expected));
    }
}

TEST(WeeklyTriggers, EveryTwoHoursFromMondayAndWednesdayHalfPastSeven) {
    const auto triggers = weeklyTriggers({Mon, Wed}, 7 * 60 + 30, Repetition{120, 1440});
    std::set<Trigger> expected;
    // Twelve starts for each day: nine from 07:30 to 23:30, then three after midnight that belong
    // to the next weekday. The thirteenth would come 1440 minutes after the first and is outside
    // the duration.
    for (const int day : {Mon, Wed}) {
        for (const int hour : {7, 9, 11, 13, 15, 17, 19, 21, 23})
            expected.insert({day, hour, 30});
        for (const int hour : {1, 3, 5})
            expected.insert({day + 1, hour, 30});
    }
    EXPECT_EQ(triggers, expected);
}

TEST(CronTimeFields, FireAtExactlyTheTriggers) {
    // The 7-minute case runs from Sunday 23:59 into Monday, with minutes that differ from hour to
    // hour. The 1-minute case fills the whole week, 7 * 1440 = 10080 triggers.
    const std::set<Trigger> cases[] = {
        weeklyTriggers({Mon, Wed}, 7 * 60 + 30, Repetition{120, 1440}),
        weeklyTriggers({Sun}, 23 * 60 + 59, Repetition{7, 1440}),
        weeklyTriggers({Mon, Tue, Wed, Thu, Fri, Sat, Sun}, 0, Repetition{1, 1440}),
        weeklyTriggers({Sat, Sun}, 5, std::nullopt),
    };
    for (const auto& triggers : cases)
        EXPECT_EQ(triggersOfCronLines(cronTimeFields(triggers)), triggers);
}

TEST(CronTimeFields, GroupStartsSharingWeekdaysAndMinuteWithSundayAsZero) {
    // The starts after midnight fall on Tuesday and Thursday, so they cannot share a line with
    // those of Monday and Wednesday.
    EXPECT_EQ(cronTimeFields(weeklyTriggers({Mon, Wed}, 7 * 60 + 30, Repetition{120, 1440})),
              (QList<QByteArray>{"30 1,3,5 * * 2,4", "30 7,9,11,13,15,17,19,21,23 * * 1,3"}));
    EXPECT_EQ(cronTimeFields(weeklyTriggers({Sat, Sun}, 5, std::nullopt)),
              (QList<QByteArray>{"5 0 * * 0,6"}));
}

} // namespace
