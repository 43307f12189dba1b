// A missed scheduled start caught up by a normal start of the window, with its own daemon (the
// real rclone), a WebDAV account and a notification endpoint on loopback: one run starts by
// itself and arrives on the account, and the start after it starts nothing.
#include "backup_program.h"
#include "window_on_account.h"

#include "backup/run_history.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "gui/history_page.h"
#include "platform/process.h"
#include "rc/daemon_control.h"
#include "support/http_test_server.h"
#include "support/recorded_dialogs.h"

#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

constexpr int runLimitMs = 120000;

class CatchUp : public WindowOnAccount {
  protected:
    // Reads the file again at each call, so the waits below see a run as soon as it is written.
    // The newest run comes first, which is why the tests look at front().
    RunHistory history() const {
        RunHistory read;
        // An ASSERT cannot be used in a function that returns a value; on a failed read the caller
        // gets whatever was read.
        EXPECT_TRUE(readRunHistory(folder.file(QStringLiteral("Historial.jsonl")), read, nullptr));
        return read;
    }
};

// The settings, the list and an earlier run are written first, then the window is started twice
// over the same folder: the first start must add one run, the second none.
TEST_F(CatchUp, AMissedStartRunsOnceAtTheNextStartAndTheStartAfterItRunsNothing) {
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), randomBytes(30000)));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/fotos/a.jpg"), randomBytes(200000)));
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });

    // The weekly start passed ten minutes ago, today (or yesterday, just after midnight).
    const QDateTime scheduled = QDateTime::currentDateTime().addSecs(-10 * 60);
    // Qt numbers the days from Monday as 1 to Sunday as 7, so Monday gives bit 0 (value 1),
    // Wednesday bit 2 (value 4) and Sunday bit 6 (value 64). The day is taken from the scheduled
    // moment, not from now, which matters just after midnight.
    const int dayBit = 1 << (scheduled.date().dayOfWeek() - 1);
    // The two schedule keys can simply follow, because accountSettings ends with a line break and
    // holds a single section.
    folder.writeFile(QStringLiteral("Quorvane.conf"),
                     accountSettings(account, endpoint.url(notificationPath)) +
                         QStringLiteral("dias=%1\nhoraBackup=%2\n")
                             .arg(dayBit)
                             .arg(scheduled.toString(QStringLiteral("HH:mm:ss")))
                             .toUtf8());
    folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({documents}));
    // The last run lies a day back, before the scheduled moment ten minutes ago, so nothing in the
    // history covers that start. It is marked as delivered, so the one request expected at the
    // endpoint belongs to the new run.
    RunOutcome yesterday;
    yesterday.trigger = RunTrigger::Scheduled;
    yesterday.started = QDateTime::currentDateTime().addDays(-1);
    yesterday.ended = yesterday.started.addSecs(30);
    yesterday.jobs = 1;
    yesterday.reportDelivered = true;
    folder.writeFile(QStringLiteral("Historial.jsonl"), historyLine(yesterday));

    startWindow();
    ASSERT_EQ(dialogs.errors, std::vector<QString>{});
    // The run is recorded at its end, and marked delivered once the endpoint has the report.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return history().runs.size() == 2 && history().runs.front().reportDelivered; },
        runLimitMs))
        << "no run was recorded; run in progress " << program->backupInProgress() << "\n"
        << account.output().toStdString();
    // One snapshot for the checks that follow, taken after the wait has seen both the run and its
    // delivery.
    const RunHistory afterRun = history();
    EXPECT_EQ(afterRun.runs.front().trigger, RunTrigger::CaughtUp);
    EXPECT_TRUE(afterRun.runs.front().good()) << afterRun.runs.front().report.toStdString();
    // The run must carry the time it really started, not the time of the start it makes up for.
    EXPECT_GT(afterRun.runs.front().started, scheduled);
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
    EXPECT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(controlNamed<QTreeWidget>(*form, "LVHistorial")->topLevelItem(0)->text(4),
              QStringLiteral("recuperada"));

    // The first window is destroyed before the second is made, so the two do not work on the same
    // program folder at once.
    form.reset();
    startWindow();
    // The start's check has run once the page shows the history.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controlNamed<QTreeWidget>(*form, "LVHistorial")->topLevelItemCount() == 2; },
        10000));
    EXPECT_FALSE(program->backupInProgress()) << "a second run was started";
    // The check is called directly instead of waiting a minute for it. With the catch-up now in
    // the history it must find nothing missed.
    program->minuteCheck();
    EXPECT_FALSE(program->backupInProgress()) << "the minute's check started a run";
    EXPECT_EQ(history().runs.size(), 2u);
    EXPECT_EQ(endpoint.requests().size(), 1u);
    EXPECT_EQ(dialogs.errors, std::vector<QString>{});
}

// A laptop offline at login: the catch-up reaches nothing, is recorded, and is tried again
// quietly a quarter of an hour later, when the account answers.
TEST_F(CatchUp, ACatchUpThatReachedNothingIsTriedAgainAQuarterOfAnHourLater) {
    const QString documents = source.filePath(QStringLiteral("Documentos"));
    ASSERT_TRUE(writeTreeFile(documents + QStringLiteral("/carta.txt"), randomBytes(30000)));
    const QDateTime scheduled = QDateTime::currentDateTime().addSecs(-10 * 60);
    folder.writeFile(QStringLiteral("Quorvane.conf"),
                     accountSettings(account, QString()) +
                         QStringLiteral("dias=%1\nhoraBackup=%2\n")
                             .arg(1 << (scheduled.date().dayOfWeek() - 1))
                             .arg(scheduled.toString(QStringLiteral("HH:mm:ss")))
                             .toUtf8());
    folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile({documents}));
    // With a weekly start, this is last week's run: if the start is due on Wednesday at 10:00 and
    // it is now 10:10, it began the Wednesday before at 10:10. That start is covered, and just
    // this week's is missing.
    RunOutcome lastWeek;
    lastWeek.trigger = RunTrigger::Scheduled;
    lastWeek.started = QDateTime::currentDateTime().addDays(-7);
    lastWeek.ended = lastWeek.started.addSecs(30);
    lastWeek.jobs = 1;
    lastWeek.reportDelivered = true;
    folder.writeFile(QStringLiteral("Historial.jsonl"), historyLine(lastWeek));
    // Stopped before the window starts, so that the first catch-up already finds no account.
    account.stop();

    qint64 later = 0; // seconds the program's clock runs ahead
    // The clock holds a reference to the offset, so changing the variable moves the program's time
    // without restarting the window.
    startWindow([&later] { return QDateTime::currentDateTime().addSecs(later); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().runs.size() == 2; }, runLimitMs))
        << "the catch-up was not recorded";
    // The run can be in the history a moment before the program counts as idle. Without this wait,
    // the check below could see the first try and take it for a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->backupInProgress(); }, 10000));
    EXPECT_EQ(history().runs.front().trigger, RunTrigger::CaughtUp);
    EXPECT_GT(history().runs.front().errors, 0);
    // The settings are not written again, so the account has to answer at the address they already
    // hold.
    ASSERT_TRUE(account.start());

    // The offset is still 0, so little time has passed since the failed try and this check must
    // leave it alone.
    program->minuteCheck();
    EXPECT_FALSE(program->backupInProgress()) << "tried again at once";
    // 16 minutes are 960 seconds, just past the 900 of a quarter of an hour.
    later = 16 * 60;
    program->minuteCheck();
    ASSERT_TRUE(program->backupInProgress()) << "not tried again a quarter of an hour later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return history().runs.size() == 3; }, runLimitMs));
    EXPECT_EQ(history().runs.front().trigger, RunTrigger::CaughtUp);
    EXPECT_EQ(history().runs.front().errors, 0) << history().runs.front().report.toStdString();
    EXPECT_EQ(treeDigest(backedUpFolder(account, documents)), treeDigest(documents));
    EXPECT_EQ(dialogs.errors, std::vector<QString>{}) << "the tries are quiet";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !program->backupInProgress(); }, 10000));
    // The try that succeeded ran at about 16 minutes, so 40 leaves some 24 minutes since then. The
    // quarter of an hour is over again, and it must be the success that prevents another run, not
    // the waiting time.
    later = 40 * 60;
    program->minuteCheck();
    EXPECT_FALSE(program->backupInProgress()) << "a catch-up that went well is not repeated";
}

} // namespace
