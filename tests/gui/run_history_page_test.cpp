// "Historial", the tray's last-backup state and the history's record of every run the window
// ends, on a window without daemon, with the clock the test sets.
#include "form_fixture.h"

#include "backup/run_history.h"
#include "gui/artwork.h"
#include "gui/history_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// A moment in December 2026, the month all the runs of these tests fall in.
QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// Each run lasts 65 seconds, which explains the expected texts: one started at 07:30 ended at
// 07:31:05, shown as 00:01:05 in the list and as 07:31 in the tray. `keptVersions` is left unset,
// which the list shows as an empty last column.
RunOutcome run(RunTrigger trigger, const QDateTime& started, int errors, const char* report) {
    RunOutcome outcome;
    outcome.trigger = trigger;
    outcome.started = started;
    outcome.ended = started.addSecs(65);
    outcome.jobs = 2;
    outcome.errors = errors;
    outcome.reportDelivered = true;
    outcome.report = QString::fromUtf8(report);
    return outcome;
}

// Icons cannot be compared directly, so they are drawn at one fixed size and compared pixel by
// pixel.
QImage imageOf(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

// Puts a history in the program folder, or records runs through the open window, and reads the
// outcome from the list, the tray icon and the file. Tests that depend on the time hand over a
// clock that returns `now`, so moving `now` is enough and nothing has to be waited for.
class HistoryPage : public FormTest {
  protected:
    // The file holds one line per run with the oldest first, the reverse of what the page and
    // `history.runs` show.
    void writeHistory(const std::vector<RunOutcome>& oldestFirst) {
        QByteArray content;
        for (const RunOutcome& outcome : oldestFirst)
            content += historyLine(outcome);
        folder.writeFile(QStringLiteral("Historial.jsonl"), content);
    }
    // A row that does not exist gives an empty list, so the comparison fails with a readable
    // message where a null item would crash.
    QStringList rowTexts(int row) const {
        const QTreeWidgetItem* item = control<QTreeWidget>("LVHistorial").topLevelItem(row);
        QStringList texts;
        for (int column = 0; item && column < item->columnCount(); ++column)
            texts << item->text(column);
        return texts;
    }
    QString toolTip() const { return controlNamed<QSystemTrayIcon>(*form, "TrayIcon1")->toolTip(); }
    // Tells the two tray icons apart by their pixels. Exactly one has to match: an unknown icon
    // gives false for both and fails here, and does not pass as "no warning".
    bool warningShown() const {
        const QImage shown = imageOf(controlNamed<QSystemTrayIcon>(*form, "TrayIcon1")->icon());
        const bool plain = shown == imageOf(form->ImageList1[0]);
        const bool warning = shown == imageOf(withWarningSign(form->ImageList1[0]));
        EXPECT_NE(plain, warning) << "the tray shows neither the cloud nor the warning";
        return warning;
    }

    // Read at each call of the clock, not copied when the window opens.
    QDateTime now = at(15, 8, 0);
};

TEST_F(HistoryPage, ComesAfterEstadoAndListsTheRunsNewestFirstWithTheirReport) {
    // The last run kept replaced files as versions; the others ran without.
    RunOutcome withVersions = run(RunTrigger::CaughtUp, at(14, 9, 12), 0, "tercera\r\n");
    withVersions.keptVersions = 4;
    writeHistory({run(RunTrigger::Scheduled, at(7, 7, 30), 0, "primera\r\nbien\r\n"),
                  run(RunTrigger::Button, at(10, 19, 5), 3, "segunda\r\nErrores:\r\n"),
                  withVersions});
    openForm();
    program->history.refresh();

    const auto& pages = control<QTabWidget>("PageControl1");
    const int history = pages.indexOf(&control<QWidget>("TSHistorial"));
    EXPECT_EQ(history, pages.indexOf(&control<QWidget>("TSEstado")) + 1);
    EXPECT_EQ(pages.tabText(history), QStringLiteral("Historial"));

    auto& list = control<QTreeWidget>("LVHistorial");
    ASSERT_EQ(list.topLevelItemCount(), 3);
    // The columns are start, duration, jobs, errors, what started the run, and versions kept. Only
    // the run with a count of versions fills the last one.
    EXPECT_EQ(rowTexts(0),
              (QStringList{"14/12/2026 09:12", "00:01:05", "2", "0", "recuperada", "4"}));
    EXPECT_EQ(rowTexts(1), (QStringList{"10/12/2026 19:05", "00:01:05", "2", "3", "manual", ""}));
    EXPECT_EQ(rowTexts(2),
              (QStringList{"07/12/2026 07:30", "00:01:05", "2", "0", "programada", ""}));
    EXPECT_EQ(imageOf(list.topLevelItem(0)->icon(0)), imageOf(form->ImageList1[2])) << "green";
    EXPECT_EQ(imageOf(list.topLevelItem(1)->icon(0)), imageOf(form->ImageList1[1])) << "red";

    auto& report = control<QPlainTextEdit>("MemoInforme");
    // No line is selected after the refresh, so the report stays empty until one is chosen.
    EXPECT_EQ(report.toPlainText(), QString());
    list.setCurrentItem(list.topLevelItem(1));
    // The stored report has CR LF line ends; the text box gives them back as single line feeds.
    EXPECT_EQ(report.toPlainText(), QStringLiteral("segunda\nErrores:\n"));
    list.setCurrentItem(list.topLevelItem(2));
    EXPECT_EQ(report.toPlainText(), QStringLiteral("primera\nbien\n"));
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("PanelGrafico")), nullptr);
}

// The clock is set forward, no time is waited: a week and a day after the last good Monday
// run the tray carries the warning sign and says since when; a good run takes it away.
TEST_F(HistoryPage, WarningSignWhenTheLastGoodRunIsOlderThanThePeriodAndADay) {
    folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\r\ndias=1\r\n"
                                                      "horaBackup=07:30:00\r\n");
    writeHistory({run(RunTrigger::Scheduled, at(7, 7, 30), 0, "buena\r\n"),
                  run(RunTrigger::Scheduled, at(14, 7, 30), 2, "fallida\r\n")});
    // Set before openForm, which hands the clock to the program as it is then; set later it would
    // have no effect on this window.
    clock = [this] { return now; };
    openForm();

    // The last good run ended seven days and about an hour and a half ago, within the period and
    // its extra day. The failed run is told in the tip but brings no warning by itself.
    now = at(14, 9, 0);
    program->minuteCheck();
    EXPECT_EQ(toolTip(), QStringLiteral("Última copia: 14/12/2026 07:31, fallida"));
    EXPECT_FALSE(warningShown());

    now = at(15, 7, 31); // five seconds short of eight days after the good run ended
    program->minuteCheck();
    EXPECT_FALSE(warningShown());

    // The limit was 07:31:05 on this day, eight days after the good run ended. The clock is now 55
    // seconds past it.
    now = at(15, 7, 32);
    program->minuteCheck();
    EXPECT_EQ(toolTip(), QStringLiteral("Última copia: 14/12/2026 07:31, fallida\n"
                                        "Ninguna copia correcta desde el 07/12/2026 07:31"));
    EXPECT_TRUE(warningShown());

    now = at(15, 7, 45);
    // A null text means the run was stored without error. The tip and the icon are checked
    // straight after, with no minuteCheck between: recording a run has to refresh the tray itself.
    EXPECT_TRUE(
        program->history.record(run(RunTrigger::Button, at(15, 7, 40), 0, "otra\r\n")).isNull());
    EXPECT_EQ(toolTip(), QStringLiteral("Última copia: 15/12/2026 07:41, correcta"));
    EXPECT_FALSE(warningShown());
    EXPECT_EQ(rowTexts(0), (QStringList{"15/12/2026 07:40", "00:01:05", "2", "0", "manual", ""}));
    EXPECT_EQ(control<QTreeWidget>("LVHistorial").topLevelItemCount(), 3);
}

TEST_F(HistoryPage, EveryRunRecordedGoesIntoTheFileAndItsDeliveryIsMarkedAfter) {
    openForm();
    RunOutcome ended = run(RunTrigger::CaughtUp, at(15, 7, 40), 1, "informe\r\n");
    ended.reportDelivered = false; // recorded before its report goes out
    EXPECT_TRUE(program->history.record(ended).isNull());
    EXPECT_TRUE(
        program->history.record(run(RunTrigger::Scheduled, at(15, 9, 0), 0, "otro\r\n")).isNull());
    // A newer run was recorded in between, so the mark has to find its own run and not simply take
    // the last one.
    EXPECT_TRUE(program->history.markDelivered(ended).isNull());
    RunHistory history;
    // Read from the disk, apart from the window's copy, to show that the delivery mark reached the
    // file.
    ASSERT_TRUE(readRunHistory(folder.file(QStringLiteral("Historial.jsonl")), history, nullptr));
    ASSERT_EQ(history.runs.size(), 2u);
    // Newest first: the run recorded first is now at position 1, and its report and errors must
    // have survived the change of its mark.
    EXPECT_EQ(history.runs[1].trigger, RunTrigger::CaughtUp);
    EXPECT_EQ(history.runs[1].report, ended.report);
    EXPECT_EQ(history.runs[1].errors, 1);
    EXPECT_TRUE(history.runs[1].reportDelivered);
    EXPECT_EQ(program->history.runs().size(), 2u) << "the page shows what the file holds";
    EXPECT_EQ(dialogs.errors, std::vector<QString>{});
}

// A restore is listed with the runs but is no backup: the tray keeps telling the last backup.
TEST_F(HistoryPage, ARestoreIsListedButTheTrayKeepsTellingTheLastBackup) {
    writeHistory({run(RunTrigger::Scheduled, at(14, 7, 30), 0, "buena\r\n")});
    clock = [this] { return now; };
    openForm();
    // The signal is sent by hand in place of a real restore. The second argument says that it
    // failed, the third why, and the last when it started.
    Q_EMIT program->restoreEnded(QStringLiteral("PC01/home/ana/Fotos"), false,
                                 QStringLiteral("directory not found"), at(15, 7, 59));

    // The end is taken from the clock, 08:00, so a restore begun at 07:59 lasted one minute. A
    // failed one counts one error.
    EXPECT_EQ(rowTexts(0),
              (QStringList{"15/12/2026 07:59", "00:01:00", "1", "1", "restauración", ""}));
    EXPECT_EQ(toolTip(), QStringLiteral("Última copia: 14/12/2026 07:31, correcta"));
    RunHistory history;
    ASSERT_TRUE(readRunHistory(folder.file(QStringLiteral("Historial.jsonl")), history, nullptr));
    ASSERT_EQ(history.runs.size(), 2u);
    EXPECT_EQ(history.runs[0].trigger, RunTrigger::Restore);
    EXPECT_EQ(history.runs[0].report,
              QStringLiteral("La restauración de PC01/home/ana/Fotos no terminó bien: directory "
                             "not found"));
}

TEST_F(HistoryPage, ADamagedLineIsSkippedAndReportedOnce) {
    const QByteArray first = historyLine(run(RunTrigger::Button, at(7, 7, 30), 0, "a\r\n"));
    const QByteArray second = historyLine(run(RunTrigger::Button, at(8, 7, 30), 0, "b\r\n"));
    // The middle line is cut off inside a JSON text but still ends in a line break, so the run
    // after it stays readable.
    folder.writeFile(QStringLiteral("Historial.jsonl"), first + "{\"trigger\":\"bu\n" + second);
    openForm();
    program->history.refresh();
    EXPECT_EQ(control<QTreeWidget>("LVHistorial").topLevelItemCount(), 2);
    // The file was read at the start and again by refresh(), yet the error came only once.
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("la primera es la línea 2")))
        << dialogs.errors[0].toStdString();
    EXPECT_FALSE(control<QLabel>("LHistorialAviso").isHidden());

    // Read again after a change: still skipped, not reported a second time.
    folder.writeFile(QStringLiteral("Historial.jsonl"),
                     first + "{\"trigger\":\"bu\n" + second + "roto\n");
    // The file now has two damaged lines, one of them new, and still no second message appears.
    program->history.refresh();
    EXPECT_EQ(control<QTreeWidget>("LVHistorial").topLevelItemCount(), 2);
    EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(HistoryPage, RecuperarCopiasPerdidasIsOnByDefaultAndFollowsItsBox) {
    // No settings file exists yet, so the ticked box is the default and not a stored value.
    openForm();
    auto& box = control<QCheckBox>("CBRecuperar");
    EXPECT_EQ(box.text(), QStringLiteral("Recuperar copias perdidas"));
    EXPECT_TRUE(box.isChecked());
    box.click();
    EXPECT_FALSE(program->configuracion.recuperarPerdidas);

    // Opening again replaces the window, so the unticked box now comes from the file and not from
    // the click above.
    folder.writeFile(QStringLiteral("Quorvane.conf"), "[Quorvane]\r\nrecuperar=0\r\n");
    openForm();
    EXPECT_FALSE(control<QCheckBox>("CBRecuperar").isChecked());
    EXPECT_FALSE(program->configuracion.recuperarPerdidas);
}

} // namespace

namespace {

// "Restaurar" offers the latest copy and, newest first, how each run that kept versions left
// the account; runs without versions and restores are no such moment.
TEST_F(HistoryPage, TheRestoreMomentsAreTheRunsThatKeptVersions) {
    RunOutcome kept = run(RunTrigger::Scheduled, at(7, 7, 30), 0, "guardó\r\n");
    kept.keptVersions = 3;
    RunOutcome keptNone = run(RunTrigger::Button, at(12, 19, 5), 0, "nada que guardar\r\n");
    // Zero is not the same as unset: this run worked with versions and had none to keep, so it is
    // still offered as a moment. The run of the 10th, left unset, is not.
    keptNone.keptVersions = 0;
    writeHistory({kept, run(RunTrigger::Button, at(10, 19, 5), 0, "sin versiones\r\n"), keptNone,
                  run(RunTrigger::Restore, at(13, 9, 0), 0, "restauración\r\n")});
    openForm();
    program->history.refresh();
    auto& pages = control<QTabWidget>("PageControl1");
    // The "Restaurar" page is brought to the front before the list of moments is read.
    pages.setCurrentWidget(&control<QWidget>("TSRestaurar"));
    const auto& moments = control<QComboBox>("CBMomento");
    QStringList shown;
    for (int i = 0; i < moments.count(); ++i)
        shown << moments.itemText(i);
    // A moment is named by the end of its run, to the second: the one started at 19:05 ended 65
    // seconds later, at 19:06:05.
    EXPECT_EQ(shown, (QStringList{"Última copia", "Como quedó la copia del 12/12/2026 19:06:05",
                                  "Como quedó la copia del 07/12/2026 07:31:05"}));
    // The first entry carries no date, which sets it apart from the moments of past runs.
    EXPECT_FALSE(moments.itemData(0).toDateTime().isValid()) << "the latest copy, as always";
}

} // namespace
