// Which copy a restore as of a moment takes for one file, and the moments the command line and
// the restore page offer.
#include "restore/version_choice.h"

#include "stats/number_format.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Moments are in local time within one fixed month, so at(10, 9) is 10 December at 09:00 and the
// cases differ only in day and hour.
QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

const FileCopy current{QStringLiteral("PC01/d/f.txt"), at(10, 9)};
// A version's time is that of the run that moved it aside, the one in its folder's name, not when
// its content was written. This copy is therefore what the account held until 3 December at 09:00.
const FileCopy savedDay3{QStringLiteral("PC01/.versiones/2026-12-03_090000/d/f.txt"), at(3, 9)};
const FileCopy savedDay5{QStringLiteral("PC01/.versiones/2026-12-05_090000/d/f.txt"), at(5, 9)};
const FileCopy savedDay8{QStringLiteral("PC01/.versiones/2026-12-08_090000/d/f.txt"), at(8, 9)};

TEST(CopyAsOf, TakesTheFirstVersionSavedAfterTheMomentElseTheCurrentCopy) {
    // Versions are listed out of order on purpose in some rows: the result depends on their times,
    // not their positions. For 4 December at 12:00, the versions of days 5 and 8 are both later
    // and day 5 wins as the earliest.
    const struct {
        const char* name;
        std::optional<FileCopy> current;
        std::vector<FileCopy> versions;
        QDateTime moment;
        std::optional<QString> expected;
    } cases[] = {
        {"before every version: the earliest one",
         current,
         {savedDay8, savedDay3, savedDay5},
         at(2, 12),
         savedDay3.accountPath},
        {"between versions: the next one saved",
         current,
         {savedDay8, savedDay3, savedDay5},
         at(4, 12),
         savedDay5.accountPath},
        {"a version saved at the very moment held an older content",
         current,
         {savedDay5, savedDay8},
         at(5, 9),
         savedDay8.accountPath},
        {"after the last version: the current copy",
         current,
         {savedDay3, savedDay8},
         at(12, 0),
         current.accountPath},
        {"never replaced, current copy older than the moment",
         current,
         {},
         at(11, 0),
         current.accountPath},
        {"current copy written at the very moment", current, {}, at(10, 9), current.accountPath},
        {"created after the moment: left out", current, {}, at(9, 0), std::nullopt},
        // Its runs since kept no version (the setting was 0 then): the current copy is all there
        // is.
        {"replaced before the moment, rewritten after it without a version",
         current,
         {savedDay3},
         at(5, 0),
         current.accountPath},
        {"only versions (no current copy) before the moment: the next version",
         std::nullopt,
         {savedDay5},
         at(4, 0),
         savedDay5.accountPath},
        {"only versions, all before the moment: nothing",
         std::nullopt,
         {savedDay3},
         at(4, 0),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Later means strictly later: at 5 December 09:00 the version of that same time is passed
        // over for day 8. With no later version the current copy is taken, even one newer than the
        // moment if an older version proves the file existed before. With no versions at all, a
        // newer current copy means the file did not exist yet, and the result is empty.
        EXPECT_EQ(copyAsOf(c.current, c.versions, c.moment), c.expected);
    }
}

TEST(RestoreMoment, TakesADayOrADayAndMinute) {
    const struct {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2026-12-10 14:30", QDateTime(QDate(2026, 12, 10), QTime(14, 30))},
        {" 2026-12-10 00:00 ", QDateTime(QDate(2026, 12, 10), QTime(0, 0))},
        // A day alone is all it held when the day was over.
        {"2026-12-10", QDateTime(QDate(2026, 12, 10), QTime(23, 59, 59, 999))},
        {"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
        {"2026-02-29", std::nullopt},
        {"2026-12-10 24:00", std::nullopt},
        {"2026-12-10 14:61", std::nullopt},
        {"10/12/2026", std::nullopt},
        {"2026-12-10T14:30", std::nullopt},
        {"2026-12-10 14:30:15", std::nullopt},
        {"2026-1-5", std::nullopt},
        {"ayer", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Spaces around the text are ignored, but the form itself is strict: "2026-1-5" lacks its
        // zeros and is refused, as are seconds and a "T". Dates must exist, so 29 February passes
        // in 2024 and not in 2026.
        EXPECT_EQ(parseRestoreMoment(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(RestoreMoments, AreTheEndsOfTheBackupsThatKeptVersionsNewestFirst) {
    // Start and end are an hour apart so that the expected values, all at hour 10, prove that the
    // end of the run is what is offered.
    const auto run = [](RunTrigger trigger, int day, int kept, bool interrupted = false) {
        RunOutcome outcome;
        outcome.trigger = trigger;
        outcome.started = at(day, 9);
        outcome.ended = at(day, 10);
        outcome.keptVersions = kept;
        outcome.interrupted = interrupted;
        return outcome;
    };
    const std::vector<RunOutcome> newestFirst{
        run(RunTrigger::Scheduled, 9, 3),       run(RunTrigger::Restore, 8, -1),
        run(RunTrigger::Button, 7, -1),         run(RunTrigger::Button, 6, 0),
        run(RunTrigger::Scheduled, 5, 2, true), run(RunTrigger::CaughtUp, 4, 1)};
    // Day 6 kept 0 versions and still counts, while -1 on days 7 and 8 leaves those runs out. Day
    // 5 kept 2 but was interrupted, so it is left out as well.
    EXPECT_EQ(restoreMoments(newestFirst),
              (std::vector<QDateTime>{at(9, 10), at(6, 10), at(4, 10)}));
    EXPECT_EQ(restoreReachText(newestFirst), QString()) << "no run measured the account";

    // The newest run that measured the account says how far back it goes: older moments are
    // no longer offered.
    std::vector<RunOutcome> measured = newestFirst;
    // Only the newest run, the first in the list, gets the measurements; the others stay
    // unmeasured.
    measured[0].restorableSince = at(5, 10);
    measured[0].versionBytes = 2500000;
    // The limit of 5 December at 10:00 drops the moment of day 4 and keeps days 6 and 9.
    EXPECT_EQ(restoreMoments(measured), (std::vector<QDateTime>{at(9, 10), at(6, 10)}));
    // The expected text uses the same formatting helpers as the rest of the program, so this
    // checks the sentence and its two values, not how dates or sizes are written.
    EXPECT_EQ(restoreReachText(measured),
              QStringLiteral("Se puede restaurar cualquier momento desde el %1. Las versiones "
                             "ocupan %2 en la cuenta.")
                  .arg(momentText(at(5, 10)), formatBytes(2500000)));
}

} // namespace
