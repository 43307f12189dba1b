#pragma once

#include <QByteArray>
#include <QList>
#include <compare>
#include <optional>
#include <set>

// Weekdays numbered Monday 0 to Sunday 6, the order of the scheduler's day codes.
using WeekdaySet = std::set<int>;

// "/RI <interval> /DU <duration>": starts again every interval minutes while less than the
// duration has passed since the weekly start.
struct Repetition {
    int intervalMinutes = 0;
    int durationMinutes = 0;
};

// One moment of the week at which the task starts.
struct Trigger {
    int weekday = 0; // Monday 0 .. Sunday 6
    int hour = 0;
    int minute = 0;
    auto operator<=>(const Trigger&) const = default;
};

// Every start within a week: the weekly start on each day, and the repeated starts after it,
// which fall on the next weekday (Sunday is followed by Monday) once they pass midnight.
std::set<Trigger> weeklyTriggers(const WeekdaySet& days, int startMinuteOfDay,
                                 const std::optional<Repetition>& repetition);

// The five time fields of cron lines ("30 7,9 * * 1,3") that together fire at exactly these
// triggers: starts sharing weekdays and minute share one line.
QList<QByteArray> cronTimeFields(const std::set<Trigger>& triggers);
