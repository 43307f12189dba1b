/*
 * Works out when a weekly task starts and writes those starts as cron time fields. The first step
 * expands days, start time and repetition into a set of single starts; the second folds them into
 * as few lines as its grouping by weekdays and minute allows. Weekdays run from Monday 0 until
 * they are converted for cron.
 */
#include "schtasks/weekly_triggers.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

constexpr int minutesPerDay = 24 * 60;

// cron counts weekdays from Sunday 0.
int cronWeekday(int weekday) {
    // Monday 0 becomes 1, and Sunday 6 becomes 7 % 7 = 0.
    return (weekday + 1) % 7;
}

QByteArray joinNumbers(const std::set<int>& numbers) {
    QByteArray text;
    for (const int number : numbers) {
        if (!text.isEmpty())
            text += ',';
        text += QByteArray::number(number);
    }
    return text;
}

} // namespace

std::set<Trigger> weeklyTriggers(const WeekdaySet& days, int startMinuteOfDay,
                                 const std::optional<Repetition>& repetition) {
    std::set<Trigger> triggers;
    const auto add = [&](int day, qint64 minuteFromDayStart) {
        // Repeats may run past midnight. Sunday 23:30 plus 60 minutes is 1470: one day over, so
        // weekday (6 + 1) % 7 = 0, Monday, at 0:30.
        const int weekday = int((day + minuteFromDayStart / minutesPerDay) % 7);
        const int minuteOfDay = int(minuteFromDayStart % minutesPerDay);
        triggers.insert({weekday, minuteOfDay / 60, minuteOfDay % 60});
    };
    for (const int day : days) {
        add(day, startMinuteOfDay);
        // An interval of zero or less would keep the loop below from ending.
        if (!repetition || repetition->intervalMinutes <= 0)
            continue;
        // The end of the duration is excluded: every 60 minutes for 180 gives offsets 60 and 120,
        // three starts in all.
        for (qint64 offset = repetition->intervalMinutes; offset < repetition->durationMinutes;
             offset += repetition->intervalMinutes)
            add(day, startMinuteOfDay + offset);
    }
    return triggers;
}

QList<QByteArray> cronTimeFields(const std::set<Trigger>& triggers) {
    std::map<std::pair<int, int>, std::set<int>> weekdaysAtTime; // (hour, minute) -> weekdays
    for (const Trigger& trigger : triggers)
        weekdaysAtTime[{trigger.hour, trigger.minute}].insert(cronWeekday(trigger.weekday));

    // cron combines every hour on a line with every weekday on it, so hours may share a line only
    // when their weekdays and minute are equal. Monday 23:30 and Tuesday 0:30 need two lines.
    std::map<std::pair<std::set<int>, int>, std::set<int>> hoursOf; // (weekdays, minute) -> hours
    for (const auto& [time, weekdays] : weekdaysAtTime)
        hoursOf[{weekdays, time.second}].insert(time.first);

    // Earliest first, so the lines read in the order of the day.
    std::vector<std::tuple<int, int, QByteArray>> lines;
    for (const auto& [key, hours] : hoursOf) {
        const auto& [weekdays, minute] = key;
        lines.emplace_back(*hours.begin(), minute,
                           QByteArray::number(minute) + ' ' + joinNumbers(hours) + " * * " +
                               joinNumbers(weekdays));
    }
    std::sort(lines.begin(), lines.end());
    QList<QByteArray> fields;
    for (const auto& line : lines)
        fields << std::get<2>(line);
    return fields;
}
