// Runs on the window against the real daemon, a WebDAV account and a notification endpoint,
// where the report must tell what happened: a daemon killed in the middle, a folder holding a
// double quote, an exclusion changed while the daemon stays, a bandwidth limit, a second run
// on the same daemon, "Backup" pressed during a run, and nothing to copy.
#include "backup_program.h"
#include "window_on_account.h"

#include "backup/run_report.h"
#include "devtools/loopback_port.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "support/http_test_server.h"
#include "support/recorded_dialogs.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Clicks through backups on the window against a live daemon and compares the report with what
// reached the account and what was posted to the endpoint. A test writes source trees, then the
// settings and folder list, then starts the window, since the start has to find those files. A
// click launches the run and timer ticks carry it to its outcome, which holds the error count and
// the report text. The last test starts the real program as a process instead and reads its exit
// status.
constexpr int runLimitMs = 120000;
const QString busy = QStringLiteral("Ya hay una copia en curso.");

// The account's settings with some keys set to other values (or added).
QByteArray settingsWith(const WebDavServer& account, const QString& notificationUrl,
                        const std::map<QString, QString>& keys) {
    // A key is looked up together with the line break before it, so "url" does not match inside a
    // longer key that ends in "url". A key that is not found is appended, which needs the text to
    // end with a line break.
    QString text = QString::fromUtf8(accountSettings(account, notificationUrl));
    for (const auto& [key, value] : keys) {
        const QString line = key + u'=' + value + u'\n';
        const qsizetype at = text.indexOf(u'\n' + key + u'=');
        if (at < 0) {
            text += line;
        } else {
            // The replaced range runs from the key's first letter through its closing line break,
            // because the new line brings its own. In "[A]\nurl=x\n" the break before the key is
            // at 3 and the closing one at 9, so 6 characters from position 4 go: "url=x\n".
            const qsizetype end = text.indexOf(u'\n', at + 1);
            text.replace(at + 1, end - at, line);
        }
    }
    return text.toUtf8();
}

// Adds to the window fixture a notification endpoint, source trees of a chosen size and a start
// with chosen settings. The outcomes, dialogs and account used by the tests come from the base
// class.
class TruthfulRun : public WindowOnAccount {
  protected:
    // A daemon with a job outlives its window, as the exclusion test relies on, so closing the
    // window is not enough to leave nothing running after a test.
    void TearDown() override { closeAndKillDaemons(); }

    // Writes random bytes of the given sizes under the source folder and returns the root to put
    // in the folder list. It uses EXPECT because gtest's ASSERT macros return without a value,
    // which a function returning QString cannot do.
    QString tree(const QString& name, const std::map<QString, qsizetype>& files) {
        const QString root = source.filePath(name);
        for (const auto& [file, size] : files)
            EXPECT_TRUE(writeTreeFile(root + u'/' + file, randomBytes(size)));
        return root;
    }

    // A normal start (the window's start sequence) with these settings and folders.
    void startForm(const QStringList& folders, const std::map<QString, QString>& keys = {}) {
        // Both files are written before the window starts. A second call in the same test gives
        // the next start its own settings and folders.
        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         settingsWith(account, endpoint.url(notificationPath), keys));
        folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(folders));
        startWindow();
    }

    // Lists the report field of the received posts in order of arrival, so comparing the whole
    // list also checks how many notifications were sent.
    QStringList postedReports() const {
        QStringList reports;
        for (const RecordedRequest& post : endpoint.requests()) {
            const auto fields = decodeForm(post.body);
            // The report is the second of three form fields. A post of another shape adds a null
            // string instead of reading past the end, and the comparison in the test then fails.
            reports << (fields.size() == 3 ? fields[1].second : QString());
        }
        return reports;
    }

    // Answers whatever it is sent with success, so a report that was not delivered points to the
    // program.
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
};

TEST_F(TruthfulRun, DaemonKilledMidRunEndsTheRunAsInterruptedAndAFreshDaemonTakesOver) {
    // At 100 KiB/s, 3,000,000 bytes take over 29 seconds, so neither folder can be finished when
    // the daemon is killed.
    const QString slowA = tree(QStringLiteral("lento a"), {{QStringLiteral("a.bin"), 3000000}});
    const QString slowB = tree(QStringLiteral("lento b"), {{QStringLiteral("b.bin"), 3000000}});
    startForm({slowA, slowB}, {{QStringLiteral("bandwidth"), QStringLiteral("100k")}});
    ASSERT_EQ(dialogs.errors, std::vector<QString>{});
    const std::vector<int> first = daemonsOf(folder);
    // Exactly one process must be there: its id is the one killed below, and the list is later
    // compared with the daemon that follows.
    ASSERT_EQ(first.size(), 1u);
    BBackup()->click();
    ASSERT_TRUE(program->backupInProgress());
    // A tick while the jobs are still copying must not be taken for the end of the run.
    form->Timer1Timer();
    ASSERT_EQ(outcomes.size(), 0u) << "the copies take half a minute";

    ::kill(first.front(), SIGKILL);
    // The signal takes effect a moment later. Without this wait the next ticks could still find
    // the old daemon alive.
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(folder) != first; }, 5000));
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome) << "a run whose daemon is gone ends";
    EXPECT_FALSE(program->backupInProgress());
    EXPECT_EQ(outcome->jobs, 2);
    EXPECT_GE(outcome->errors, 2) << outcome->report.toStdString();
    EXPECT_FALSE(outcome->good());
    // Each of the two jobs carries the text once, and the errors list names it once although both
    // jobs met it: 2 + 1 = 3.
    EXPECT_EQ(outcome->report.count(interruptedCopyError), 3) << "two jobs and the errors list";
    EXPECT_FALSE(outcome->report.contains(QStringLiteral("%jobid:")));
    EXPECT_TRUE(outcome->report.contains(QStringLiteral("\r\nErrores: 2 Recuperados:")))
        << outcome->report.toStdString();
    // An interrupted run is still notified, once, with the same text as the outcome.
    EXPECT_EQ(postedReports(), QStringList{outcome->report});
    // Two jobs fail together, but the user gets one error box at most.
    EXPECT_LE(dialogs.errors.size(), 1u);

    // The tray instance has a daemon again, and its ticks are quiet.
    const std::vector<int> second = daemonsOf(folder);
    // One process rules out both a missing replacement and two daemons started side by side.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    // The interruption may already have shown a box, so the check is that the number does not grow
    // with another tick.
    const std::size_t boxes = dialogs.errors.size();
    form->Timer1Timer();
    EXPECT_EQ(dialogs.errors.size(), boxes);
    EXPECT_TRUE(
        controlNamed<QLabel>(*form, "LEstado1")->text().endsWith(QStringLiteral(" Trabajos: 0")))
        << controlNamed<QLabel>(*form, "LEstado1")->text().toStdString();
    EXPECT_EQ(outcomes.size(), 1u) << "the run ended once";
}

// A double quote would end a JSON string if it were not escaped. The quoted folder stands between
// two plain ones, so damage to the job before or after it shows as well.
TEST_F(TruthfulRun, FolderHoldingADoubleQuoteIsCopiedLikeTheOthers) {
    const QString a = tree(QStringLiteral("a"), {{QStringLiteral("a.txt"), 1000}});
    const QString quoted = tree(QStringLiteral("el \"bueno\""), {{QStringLiteral("q.txt"), 2000}});
    const QString c = tree(QStringLiteral("c"), {{QStringLiteral("c.txt"), 3000}});
    startForm({a, quoted, c});
    BBackup()->click();
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    EXPECT_TRUE(outcome->reportDelivered);
    for (const QString& local : {a, quoted, c}) {
        SCOPED_TRACE(local.toStdString());
        EXPECT_EQ(treeDigest(backedUpFolder(account, local)), treeDigest(local));
    }
    // One file in each of three folders makes three transfers. The space after the digit keeps
    // "30" from matching.
    EXPECT_TRUE(outcome->report.contains(QStringLiteral("Transferidos: 3 ")))
        << outcome->report.toStdString();
}

// The second window works with a daemon whose own start pattern was "*.tmp", so the exclusion has
// to travel with the launch and not with the daemon's start.
TEST_F(TruthfulRun, ExclusionOfEachLaunchAppliesOnADaemonStartedWithAnother) {
    // About 29 seconds of copying at 100 KiB/s keeps the daemon busy while the window closes and
    // the next one starts.
    const QString slow = tree(QStringLiteral("lento"), {{QStringLiteral("grande.bin"), 3000000}});
    startForm({slow}, {{QStringLiteral("exclude"), QStringLiteral("*.tmp")},
                       {QStringLiteral("bandwidth"), QStringLiteral("100k")}});
    BBackup()->click();
    ASSERT_TRUE(program->backupInProgress());
    const std::vector<int> busyDaemon = daemonsOf(folder);
    ASSERT_EQ(busyDaemon.size(), 1u);
    form->close(); // the daemon has a job: it stays
    form.reset();

    const QString data = tree(QStringLiteral("datos"), {{QStringLiteral("nuevo.tmp"), 100},
                                                        {QStringLiteral("nuevo.bak"), 100},
                                                        {QStringLiteral("sigue.txt"), 100}});
    startForm({data}, {{QStringLiteral("exclude"), QStringLiteral("*.bak")}});
    // A daemon started beside it finds the port taken and ends.
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(folder) == busyDaemon; }, 10000))
        << "the busy daemon serves the second start";
    BBackup()->click();
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    // The three names separate the cases: one matches the new pattern, one the old, and one
    // neither. The last proves that the copy took place at all.
    const auto copied = treeDigest(backedUpFolder(account, data));
    EXPECT_EQ(copied.count("nuevo.bak"), 0u) << "the pattern of this launch applies";
    EXPECT_EQ(copied.count("nuevo.tmp"), 1u) << "the daemon's start pattern no longer does";
    EXPECT_EQ(copied.count("sigue.txt"), 1u);
}

TEST_F(TruthfulRun, BandwidthLimitSlowsTheCopy) {
    const QString data = tree(QStringLiteral("cinco"), {{QStringLiteral("cinco.bin"), 5000000}});
    startForm({data}, {{QStringLiteral("bandwidth"), QStringLiteral("1M")}});
    ASSERT_EQ(dialogs.errors, std::vector<QString>{});
    QElapsedTimer clock;
    // The clock starts after the window and its daemon are up, so only the run itself is measured.
    clock.start();
    BBackup()->click();
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    // 5,000,000 bytes at 1,048,576 a second take about 4.8 seconds, so the bound leaves some room
    // below the exact figure.
    EXPECT_GE(clock.elapsed(), 4000) << "5 MB at 1 MiB/s";
    EXPECT_EQ(treeDigest(backedUpFolder(account, data)), treeDigest(data));
}

// The same window makes both runs, so whatever the first left in the daemon's counters or in the
// errors box must not show in the second report.
TEST_F(TruthfulRun, SecondRunReportsOnlyItsOwnTransfersAndErrors) {
    const QString good = tree(QStringLiteral("bueno"), {{QStringLiteral("uno.txt"), 1000},
                                                        {QStringLiteral("dos.txt"), 1000}});
    ASSERT_TRUE(ageFile(good + QStringLiteral("/uno.txt")));
    ASSERT_TRUE(ageFile(good + QStringLiteral("/dos.txt")));
    // This folder is never created, which gives the first run its error.
    const QString missing = source.filePath(QStringLiteral("no existe"));
    startForm({good, missing});
    BBackup()->click();
    const std::optional<RunOutcome> first = tickToEnd();
    ASSERT_TRUE(first);
    EXPECT_GE(first->errors, 1) << first->report.toStdString();
    EXPECT_TRUE(first->report.contains(QStringLiteral("\r\nErrores:\r\n")))
        << first->report.toStdString();

    // Row 1 is the missing folder, second in the list given to the start. It has to go, or the
    // second run would fail for the same reason.
    controlNamed<QListWidget>(*form, "ListBoxCarpetas")->item(1)->setSelected(true);
    controlNamed<QPushButton>(*form, "BBorrar")->click();
    ASSERT_TRUE(writeTreeFile(good + QStringLiteral("/tres.txt"), randomBytes(500)));
    BBackup()->click();
    // Checked before any further tick, so it is the click that empties the box and not the end of
    // the run.
    EXPECT_EQ(controlNamed<QPlainTextEdit>(*form, "MemoErrores")->toPlainText(), QString())
        << "a launch empties the errors";
    const std::optional<RunOutcome> second = tickToEnd();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->errors, 0) << second->report.toStdString();
    // Only tres.txt is new. A total of 2500 would mean that the two files of 1000 bytes were sent
    // or counted again.
    EXPECT_EQ(second->bytes, 500);
    const QStringList lines = reportLines(second->report);
    EXPECT_TRUE(lines.contains(QStringLiteral("Errores: 0 Recuperados: No Fatales: No")))
        << second->report.toStdString();
    // The list is searched for a whole line, so the summary "Errores: 0 ..." is not mistaken for
    // the heading of an errors list.
    EXPECT_FALSE(lines.contains(QStringLiteral("Errores:"))) << second->report.toStdString();
    EXPECT_TRUE(second->report.contains(QStringLiteral("\r\nTransferidos: 1 ")))
        << second->report.toStdString();
    EXPECT_EQ(postedReports(), (QStringList{first->report, second->report}));
}

// Each entry of "Estado" lights its own job's result: a folder copied well is green beside one
// whose copy failed, which is red.
TEST_F(TruthfulRun, EachJobsLampShowsItsOwnResult) {
    const QString good = tree(QStringLiteral("bueno"), {{QStringLiteral("a.txt"), 1000}});
    const QString missing = source.filePath(QStringLiteral("no existe"));
    startForm({good, missing});
    BBackup()->click();
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    // Exactly one error: the good folder must not be counted along with the missing one.
    ASSERT_EQ(outcome->errors, 1) << outcome->report.toStdString();
    // Finds the entry by its caption, the folder's path, and samples the middle of its 16 by 16
    // icon. An unknown caption gives an invalid colour, which the assertion below catches.
    const auto lampColor = [this](const QString& caption) {
        for (int row = 0; row < LVTrabajos()->count(); ++row)
            if (LVTrabajos()->item(row)->text() == caption)
                return LVTrabajos()->item(row)->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
        return QColor();
    };
    const QColor goodLamp = lampColor(good);
    const QColor failedLamp = lampColor(missing);
    ASSERT_TRUE(goodLamp.isValid() && failedLamp.isValid());
    // Comparing the two channels accepts any shade of green or red, so the drawing of the lamp can
    // change without breaking the test.
    EXPECT_GT(goodLamp.green(), goodLamp.red()) << goodLamp.name().toStdString();
    EXPECT_GT(failedLamp.red(), failedLamp.green()) << failedLamp.name().toStdString();
}

TEST_F(TruthfulRun, BackupPressedDuringARunKeepsTheFirstReport) {
    const QString slow = tree(QStringLiteral("lento"), {{QStringLiteral("grande.bin"), 1000000}});
    startForm({slow}, {{QStringLiteral("bandwidth"), QStringLiteral("100k")}});
    BBackup()->click();
    form->Timer1Timer();
    // The report as it stands after one tick. The refused second press must leave these three
    // lines as they are.
    const QStringList report = program->backupSession.reportLines();
    ASSERT_EQ(report.size(), 3);

    // The press is answered with a message alone: no second entry in the list, no new report, and
    // the first run goes on.
    BBackup()->click();
    EXPECT_EQ(dialogs.information, std::vector<QString>{busy});
    EXPECT_EQ(program->backupSession.reportLines(), report);
    EXPECT_EQ(LVTrabajos()->count(), 1);
    EXPECT_TRUE(program->backupInProgress());

    // Lifts the limit on the running daemon. At 100 KiB/s the 1,000,000 bytes would take nearly 10
    // seconds.
    program->rclone.rc(QStringLiteral("core/bwlimit"), QStringLiteral("{\"rate\":\"off\"}"));
    const std::optional<RunOutcome> outcome = tickToEnd();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->errors, 0) << outcome->report.toStdString();
    const QStringList lines = reportLines(outcome->report);
    // Guards the indexed lines below. They belong to the head of the report, which a second launch
    // would have begun again.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Numero de trabajos: 1"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Inicio: "))) << lines[2].toStdString();
    EXPECT_EQ(postedReports(), QStringList{outcome->report});
}

TEST_F(TruthfulRun, NothingToCopyOrNoServerStartsNothing) {
    const QString data = tree(QStringLiteral("datos"), {{QStringLiteral("a.txt"), 10}});
    // Each row lacks one thing a run needs and names the one box expected, with the other kind of
    // box expected to stay empty.
    const struct {
        const char* name;
        QStringList folders;
        QString url;
        std::vector<QString> information;
        std::vector<QString> errors;
    } cases[] = {
        {"empty folder list",
         {},
         account.url(),
         {QStringLiteral("No hay carpetas para copiar.")},
         {}},
        {"no account server",
         {data},
         QString(),
         {},
         {QStringLiteral("Indique el servidor de la cuenta.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startForm(c.folders, {{QStringLiteral("url"), c.url}});
        // The start may show boxes of its own, so they are dropped and only those of the click are
        // compared.
        dialogs.information.clear();
        dialogs.errors.clear();
        BBackup()->click();
        EXPECT_EQ(dialogs.information, c.information);
        EXPECT_EQ(dialogs.errors, c.errors);
        EXPECT_FALSE(program->backupInProgress());
        EXPECT_EQ(LVTrabajos()->count(), 0);
        // The window goes before the next row writes its settings and starts another.
        form.reset();
    }
}

// "/Backup" as the scheduler starts it: the exit status says how the run went.
TEST(UnattendedExitStatus, SaysHowTheRunWent) {
    WebDavServer account{accountUser, accountPassword};
    ASSERT_TRUE(account.start());
    QTemporaryDir source;
    const QString data = source.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(writeTreeFile(data + QStringLiteral("/a.txt"), randomBytes(100)));
    const QString missing = source.filePath(QStringLiteral("no existe"));
    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); });
    const struct {
        const char* name;
        QStringList folders;
        std::map<QString, QString> keys;
        ExitStatus expected;
        // The rows that expect no text hold a null string, which is contained in any message, so
        // this column bears on the two rows with nothing to do.
        QString message; // on standard error
    } cases[] = {
        {"a clean run", {data}, {}, ExitStatus::Good, QString()},
        {"a folder that fails", {data, missing}, {}, ExitStatus::JobErrors, QString()},
        {"no folders",
         {},
         {},
         ExitStatus::NothingToDo,
         QStringLiteral("No hay carpetas para copiar.")},
        {"no account server",
         {data},
         {{QStringLiteral("url"), QString()}},
         ExitStatus::NothingToDo,
         QStringLiteral("Indique el servidor de la cuenta.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own program folder, so no settings, history or daemon carry over from
        // the row before.
        BackupProgram program;
        ASSERT_TRUE(program.installed());
        program.folder.writeFile(QStringLiteral("Quorvane.conf"),
                                 settingsWith(account, endpoint.url(notificationPath), c.keys));
        program.folder.writeFile(QStringLiteral("Quorvane.lst"), folderListFile(c.folders));
        program.start();
        ASSERT_TRUE(program.waitForEnd(runLimitMs)) << program.messages().toStdString();
        EXPECT_EQ(program.process.exitCode(), static_cast<int>(c.expected))
            << program.messages().toStdString();
        EXPECT_TRUE(program.messages().contains(c.message)) << program.messages().toStdString();
        // An unattended run must not leave its daemon behind. The process may need a moment after
        // the program has ended, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return daemonsOf(program.folder).empty(); }, 5000));
    }
}

} // namespace
