/*
 * Turns the weekly schedule in the settings into concrete start times and judges the run history
 * against them. Two expansions of the schedule do the work: one walks back from a given moment to
 * find the latest start, the other lays a whole week out in seconds to find the longest gap. The
 * first decides whether a run was missed, the second how long the user may go without a good
 * backup. The functions keep no state, and the current time is passed in by the caller.
 */
#include "backup/backup_schedule.h"

#include <algorithm>
#include <cmath>

namespace {

using std::chrono::seconds;
constexpr std::int64_t secondsPerDay = 24 * 60 * 60;
constexpr std::int64_t secondsPerWeek = 7 * secondsPerDay;
constexpr std::uint8_t everyDayBit = 0x80;

// Monday is bit 0, so Wednesday (3) tests 1 << 2 = 4. With bit 7 set the other bits do not matter.
bool scheduledOn(const BackupSchedule& schedule, int dayOfWeek /* 1 Monday .. 7 Sunday */) {
    return (schedule.days & everyDayBit) || (schedule.days & (1u << (dayOfWeek - 1)));
}

// The offsets from a day's first start of that day's starts (0 first).
std::vector<std::int64_t> startsOfADay(const BackupSchedule& schedule) {
    // Every 8 hours gives 0, 28800 and 57600; 86400 is left out because it belongs to the next
    // day. An interval of 0 or less leaves the single first start.
    std::vector<std::int64_t> offsets{0};
    if (schedule.repeatHours > 0)
        for (std::int64_t offset = std::int64_t{schedule.repeatHours} * 3600;
             offset < secondsPerDay; offset += std::int64_t{schedule.repeatHours} * 3600)
            offsets.push_back(offset);
    return offsets;
}

} // namespace

BackupSchedule scheduleOf(const TConfiguracion& configuracion) {
    // The time of day of a count of days, to the second, as the time picker shows it.
    const double fraction =
        std::abs(configuracion.horaBackups - std::trunc(configuracion.horaBackups));
    // 0.75 gives 64800, which is 18:00. Without the cap, a fraction just under 1 would round to
    // 86400 and addSecs would wrap it to 00:00, almost a day early.
    const auto second =
        std::min<std::int64_t>(std::llround(fraction * secondsPerDay), secondsPerDay - 1);
    return {configuracion.diasBackup, QTime(0, 0).addSecs(static_cast<int>(second)),
            configuracion.repetirbackup};
}

std::optional<QDateTime> latestScheduledStart(const BackupSchedule& schedule,
                                              const QDateTime& now) {
    std::optional<QDateTime> latest;
    const std::vector<std::int64_t> offsets = startsOfADay(schedule);
    // A week back, and one day more for the repetitions that run past midnight.
    for (int daysBack = 0; daysBack <= 8; ++daysBack) {
        // Day 7 matters when today's start is still to come: with Mondays at 22:00 and now Monday
        // 21:00, the answer is last Monday.
        const QDate day = now.date().addDays(-daysBack);
        if (!scheduledOn(schedule, day.dayOfWeek()))
            continue;
        QDateTime first = now; // in the clock's own time zone
        first.setDate(day);
        first.setTime(schedule.start);
        for (const std::int64_t offset : offsets) {
            const QDateTime start = first.addSecs(offset);
            // Days are walked newest first, but all the offsets are compared instead of stopping
            // at the first day that matches. Daily at 22:00 every 6 hours, with now at 05:00,
            // today's starts all lie ahead and yesterday's list gives 04:00 today.
            if (start <= now && (!latest || start > *latest))
                latest = start;
        }
    }
    return latest;
}

bool missedRunDue(const BackupSchedule& schedule, const std::optional<QDateTime>& lastRunStart,
                  const QDateTime& now) {
    if (!lastRunStart)
        return false;
    // Moving the clock back by the grace hides recent starts: one at 10:00 is not seen at 10:04
    // (09:59) and is seen at 10:05. A run that began exactly at the scheduled moment covers it.
    const std::optional<QDateTime> missed =
        latestScheduledStart(schedule, now.addSecs(-seconds(catchUpGrace).count()));
    return missed && *lastRunStart < *missed;
}

std::optional<seconds> schedulePeriod(const BackupSchedule& schedule) {
    std::vector<std::int64_t> starts; // seconds from the start of the week, Monday 00:00
    const std::int64_t first = schedule.start.msecsSinceStartOfDay() / 1000;
    // The remainder folds late repetitions into the same week: Sunday 22:00 plus 6 hours is
    // 619200, which becomes 14400, Monday 04:00.
    for (int day = 0; day < 7; ++day)
        if (scheduledOn(schedule, day + 1))
            for (const std::int64_t offset : startsOfADay(schedule))
                starts.push_back((day * secondsPerDay + first + offset) % secondsPerWeek);
    if (starts.empty())
        return std::nullopt;
    // Folded starts were appended last though they come first in the week, and both the gaps and
    // front()/back() below need ascending order.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // The week wraps: from the last start to the first one of the next week.
    std::int64_t longest = starts.front() + secondsPerWeek - starts.back();
    // Monday and Thursday at 09:00 leave gaps of 3 days and, over the wrap, 4 days, so 4 is
    // returned. With a single start this loop does nothing and the wrap alone gives a full week.
    for (std::size_t i = 1; i < starts.size(); ++i)
        longest = std::max(longest, starts[i] - starts[i - 1]);
    return seconds(longest);
}

std::optional<QDateTime> unprotectedSince(const BackupSchedule& schedule,
                                          const std::vector<RunOutcome>& runs,
                                          const QDateTime& now) {
    if (runs.empty())
        return std::nullopt;
    // A daily schedule without repeats allows 48 hours. Without a schedule it is six days plus the
    // one added here.
    const seconds allowed =
        schedulePeriod(schedule).value_or(seconds(secondsPerWeek - secondsPerDay)) +
        seconds(secondsPerDay);
    // With the newest run first, the first good one found is the latest.
    const auto good =
        std::find_if(runs.begin(), runs.end(), [](const RunOutcome& run) { return run.good(); });
    const QDateTime since = good != runs.end() ? good->ended : runs.back().started;
    if (since.secsTo(now) > allowed.count())
        return since;
    return std::nullopt;
}

// Takes the maximum instead of relying on the order of `runs`. An empty `failed` equals no start
// time, so it excludes no run.
std::optional<QDateTime> lastDoneRunStart(const std::vector<RunOutcome>& runs,
                                          const std::optional<QDateTime>& failed) {
    std::optional<QDateTime> last;
    for (const RunOutcome& run : runs)
        if (run.isBackup() && !run.interrupted && run.started != failed &&
            (!last || run.started > *last))
            last = run.started;
    return last;
}
