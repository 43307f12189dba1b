// What "Guardar" gives the daemon for "Ancho de banda", and what it says when the scheduler
// command fails.
#include "platform/command_result.h"
#include "settings/bandwidth_request.h"
#include "settings/schedule_command.h"

#include <gtest/gtest.h>

namespace {

// Only the blanks at the ends go. The one between two timetable entries must stay, as it separates
// them. The value is not judged here: a stray quote is escaped so that the JSON stays whole.
TEST(BandwidthRequestBody, PassesRclonesSyntaxAndTurnsEmptyOrZeroIntoOff) {
    const struct {
        const char* name;
        QString typed;
        QString expected;
    } cases[] = {
        {"empty is off", QString(), QStringLiteral("{\"rate\":\"off\"}")},
        {"blanks are off", QStringLiteral("  "), QStringLiteral("{\"rate\":\"off\"}")},
        {"zero is off", QStringLiteral("0"), QStringLiteral("{\"rate\":\"off\"}")},
        {"one rate", QStringLiteral("1M"), QStringLiteral("{\"rate\":\"1M\"}")},
        {"upload and download", QStringLiteral(" 10M:100k "),
         QStringLiteral("{\"rate\":\"10M:100k\"}")},
        {"timetable", QStringLiteral("08:00,512k 19:00,off"),
         QStringLiteral("{\"rate\":\"08:00,512k 19:00,off\"}")},
        {"quote escaped, left for the daemon to judge", QStringLiteral("1\"M"),
         QStringLiteral("{\"rate\":\"1\\\"M\"}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bandwidthRequestBody(c.typed), c.expected);
    }
}

TEST(BandwidthRateAt, GivesTheTimetableEntryThatHoldsNow) {
    // Wednesday 16 December 2026.
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(10, 0));
    // At 10:00 the 08:00 entry holds, which is 512k. Two hours later it is exactly 12:00 and 10M
    // already holds, since a start belongs to its own entry.
    const QString daily = QStringLiteral("08:00,512k 12:00,10M 19:00,off");
    // Each entry holds until the next one of the week, and the week wraps round: off goes from
    // Saturday 00:00 through Sunday to Monday 07:59, and 1M begins at 08:00.
    const QString weekly = QStringLiteral("Mon-08:00,1M Sat-00:00,off");
    const struct {
        const char* name;
        QString bandwidth;
        // The time is passed in, so the rows do not depend on the day the test runs.
        QDateTime now;
        // One bad entry is enough for the whole text to come back unchanged: "08:00,1M bogus" does
        // not give 1M, although its first entry would hold at 10:00.
        QString expected;
    } cases[] = {
        {"single rate as it is", QStringLiteral("1M"), wednesday, QStringLiteral("1M")},
        {"upload and download as they are", QStringLiteral("10M:100k"), wednesday,
         QStringLiteral("10M:100k")},
        {"daily, inside an entry", daily, wednesday, QStringLiteral("512k")},
        {"daily, at an entry's start", daily, wednesday.addSecs(2 * 3600), QStringLiteral("10M")},
        {"daily, before the first entry: yesterday's last", daily,
         QDateTime(QDate(2026, 12, 16), QTime(6, 0)), QStringLiteral("off")},
        {"weekly, midweek", weekly, wednesday, QStringLiteral("1M")},
        {"weekly, Sunday", weekly, QDateTime(QDate(2026, 12, 20), QTime(23, 0)),
         QStringLiteral("off")},
        {"weekly, Monday before its entry: last week's Saturday one", weekly,
         QDateTime(QDate(2026, 12, 14), QTime(7, 59)), QStringLiteral("off")},
        {"entry with upload and download", QStringLiteral("00:00,1M:2M"), wednesday,
         QStringLiteral("1M:2M")},
        {"not a timetable: given back for the daemon to refuse", QStringLiteral("08:00,1M bogus"),
         wednesday, QStringLiteral("08:00,1M bogus")},
        {"hour out of range", QStringLiteral("25:00,1M"), wednesday, QStringLiteral("25:00,1M")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bandwidthRateAt(c.bandwidth, c.now), c.expected);
    }
}

// For a value the daemon has refused: its reason stands in brackets, followed by examples of what
// can be typed.
TEST(BandwidthRefusedMessage, NamesTheValueAndTheReason) {
    EXPECT_EQ(bandwidthRefusedMessage(QStringLiteral("bogus"),
                                      QStringLiteral("bad bwlimit: bad suffix 's'")),
              QStringLiteral("El ancho de banda \"bogus\" no es válido y no se ha aplicado (bad "
                             "bwlimit: bad suffix 's'). Use por ejemplo 0 (sin límite), 1M o "
                             "10M:100k."));
}

// For a daemon that could not be reached: the value is not called wrong and no examples are given.
// The reason is taken over as it is, with its line break.
TEST(BandwidthNotAppliedMessage, NamesTheValueAndWhyTheDaemonWasNotReached) {
    EXPECT_EQ(
        bandwidthNotAppliedMessage(QStringLiteral("1M"),
                                   QStringLiteral("Socket Error # 10061\r\nConnection refused.")),
        QStringLiteral("No se pudo aplicar el ancho de banda \"1M\": Socket Error # "
                       "10061\r\nConnection refused."));
}

TEST(ScheduleFailureMessage, NamesTheTaskAndGivesTheSchedulersWords) {
    // Begins each failure text below. A registration that worked gives an empty text instead.
    const QString prefix = QStringLiteral("No se ha registrado la copia programada \"Quorvane\": ");
    const struct {
        const char* name;
        // The values are started, finished, exit code and output. They are judged in that order: a
        // command that did not end is a failure even if it had already written "SUCCESS", and the
        // exit code counts only for one that ended. Its output, without the last line feed, is the
        // reason; with no output the code is named, as in "código 2".
        CommandResult result;
        QString expected;
    } cases[] = {
        {"registered", {true, true, 0, QStringLiteral("SUCCESS: ok\n")}, QString()},
        {"refused, with its message",
         {true, true, 1, QStringLiteral("ERROR: no crontab command\n")},
         prefix + QStringLiteral("ERROR: no crontab command")},
        {"refused, silent",
         {true, true, 2, QString()},
         prefix + QStringLiteral("el programador de tareas terminó con el código 2")},
        {"could not be started",
         {false, false, -1, QString()},
         prefix + QStringLiteral("no se pudo ejecutar el programador de tareas (schtasks)")},
        {"did not end",
         {true, false, -1, QStringLiteral("SUCCESS")},
         prefix + QStringLiteral("el programador de tareas no terminó a tiempo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scheduleFailureMessage(c.result), c.expected);
    }
}

// Runs real programs, so it needs sh and sleep on the path.
TEST(RunCommandForResult, TellsTheExitStatusAndWhatTheCommandWrote) {
    const CommandResult failed =
        runCommandForResult(QStringLiteral("sh -c \"echo salida; echo fallo >&2; exit 3\""), 10000);
    EXPECT_TRUE(failed.started);
    EXPECT_TRUE(failed.finished);
    EXPECT_EQ(failed.exitCode, 3);
    // Both streams end up in one text, in the order the command wrote them, so an error message is
    // kept whichever stream it went to.
    EXPECT_EQ(failed.output, QStringLiteral("salida\nfallo\n"));

    const CommandResult missing =
        runCommandForResult(QStringLiteral("no-such-program-for-quorvane"), 10000);
    EXPECT_FALSE(missing.started);

    // The limit of 300 runs out long before the 30 seconds of sleep do. The command then counts as
    // started but not finished, which is what tells it from a missing program.
    const CommandResult slow = runCommandForResult(QStringLiteral("sleep 30"), 300);
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished) << "killed at the limit";
}

} // namespace
