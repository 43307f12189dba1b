// Pictures of the real main window for the README, one PNG per page, taken from the X server.
//
//   screenshot_pages PROGRAM_FOLDER OUTPUT_FOLDER
//
// The window starts as the program starts, on the program folder's settings and folder list,
// with its daemon on a free loopback port, so the program's port 5572 and other daemons are left
// alone. The settings' bandwidth limit keeps the backup that "Backup" launches running while the
// "Estado" page is pictured. Any error box the window raises fails the run. Needs a display
// (scripts/screenshots.sh gives it one under Xvfb). The chart of past runs is pictured on its own,
// filled with an example history of two weeks (the demo has no past runs of its own).

#include "devtools/loopback_port.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "gui/run_chart.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "rc/daemon_control.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <tuple>

namespace {

constexpr int runningLimitMs = 30000;
constexpr int settleMs = 400;
constexpr int daemonEndMs = 10000;

// Every job entry has been seen by a tick (its cloud turned into a lamp), one job is still
// moving a file, and the progress bar measures the bytes against their total.
bool runShownRunning(const TFormPrincipal& form) {
    const auto* jobs = controlNamed<QListWidget>(form, "LVTrabajos");
    if (jobs->count() == 0 ||
        controlNamed<QPlainTextEdit>(form, "MemoTransfiriendo")->toPlainText().isEmpty() ||
        controlNamed<QProgressBar>(form, "PBProgreso")->maximum() == 0)
        return false;
    for (int row = 0; row < jobs->count(); ++row)
        if (jobs->item(row)->icon().cacheKey() == form.ImageList1[0].cacheKey())
            return false;
    return true;
}

// The window as the X server shows it, or a widget as it paints itself, once it has settled.
void savePicture(QWidget& widget, const QString& path, bool fromScreen) {
    QTest::qWait(settleMs);
    const QPixmap picture =
        fromScreen ? widget.screen()->grabWindow(widget.winId()) : widget.grab();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
}

// Two weeks of nightly runs, newest first: mostly small, one large, two with errors.
QList<RunOutcome> exampleHistory() {
    const QDateTime newest(QDate(2026, 12, 14), QTime(22, 30));
    const std::array<std::tuple<double, int, int>, 14> runs{{
        {38.2, 41, 0},
        {12.5, 18, 0},
        {9.8, 15, 0},
        {410.0, 612, 0},
        {15.1, 22, 2},
        {7.4, 12, 0},
        {11.9, 17, 0},
        {48.6, 70, 0},
        {10.2, 16, 0},
        {8.8, 14, 0},
        {133.0, 205, 1},
        {9.1, 15, 0},
        {14.7, 21, 0},
        {21.3, 33, 0},
    }};
    QList<RunOutcome> history;
    for (std::size_t day = 0; day < runs.size(); ++day) {
        const auto [megabytes, seconds, errors] = runs[day];
        RunOutcome run;
        run.trigger = RunTrigger::Scheduled;
        run.started = newest.addDays(-static_cast<int>(day));
        run.ended = run.started.addSecs(seconds);
        run.jobs = 3;
        run.errors = errors;
        run.bytes = static_cast<std::int64_t>(megabytes * 1e6);
        run.reportDelivered = true;
        history << run;
    }
    return history;
}

struct Page {
    QString file;
    const char* page;
    const char* innerPage; // under "Configuración"; null elsewhere
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: screenshot_pages PROGRAM_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    QStringList errors;
    dialogHooks().error = [&errors](const QString& text) {
        errors << text;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    };

    StartOptions options;
    options.programFolder = arguments[1].endsWith(u'/') ? arguments[1] : arguments[1] + u'/';
    options.trayAvailable = false;
    options.daemonPort = freeLoopbackPort();
    Program program(options);
    TFormPrincipal form(program);
    try {
        form.FormCreate();
        if (!errors.isEmpty())
            throw std::runtime_error("the window did not start");
        form.show();
        if (!program.backupInProgress()) // a missed run caught up at the start is pictured as well
            controlNamed<QPushButton>(form, "BBackup")->click();
        auto* pageControl = controlNamed<QTabWidget>(form, "PageControl1");
        pageControl->setCurrentWidget(controlNamed<QWidget>(form, "TSEstado"));
        if (!QTest::qWaitFor([&form] { return runShownRunning(form); }, runningLimitMs))
            throw std::runtime_error("the backup was not shown running in time");
        // A few more ticks, so the transfer shows a speed.
        QTest::qWait(3000);

        // The newest run of the history shows its report below the list.
        auto* runs = controlNamed<QTreeWidget>(form, "LVHistorial");
        if (runs->topLevelItemCount() > 0)
            runs->setCurrentItem(runs->topLevelItem(0));

        const std::array<Page, 6> pages{{
            {QStringLiteral("backups.png"), "TabSheet1", nullptr},
            {QStringLiteral("programacion.png"), "TabSheet2", nullptr},
            {QStringLiteral("configuracion-cuenta.png"), "TabSheet3", "TBCuenta"},
            {QStringLiteral("configuracion-parametros.png"), "TabSheet3", "TBParametros"},
            {QStringLiteral("estado.png"), "TSEstado", nullptr},
            {QStringLiteral("historial.png"), "TSHistorial", nullptr},
        }};
        for (const Page& page : pages) {
            pageControl->setCurrentWidget(controlNamed<QWidget>(form, page.page));
            if (page.innerPage)
                controlNamed<QTabWidget>(form, "PGConfiguracion")
                    ->setCurrentWidget(controlNamed<QWidget>(form, page.innerPage));
            savePicture(form, arguments[2] + u'/' + page.file, true);
        }

        RunChart chart;
        chart.setFont(form.font());
        chart.resize(521, 340);
        chart.setRuns(exampleHistory());
        chart.show();
        savePicture(chart, arguments[2] + QStringLiteral("/historial-grafico.png"), false);
    } catch (const std::exception& error) {
        errors << QString::fromUtf8(error.what());
        std::fprintf(stderr, "screenshot_pages: %s\n", error.what());
    }
    // No tick after this: one would start a daemon in place of the one ended below.
    program.close();
    // The daemon the window started for this program folder, still copying: ended, and waited
    // for, so that the demo folder it writes into can be removed after us.
    const QString settingsFile = program.configuracion.settingsPath();
    for (const ProcessId pid : ourDaemonProcesses(settingsFile))
        terminateProcess(pid);
    if (!QTest::qWaitFor([&] { return ourDaemonProcesses(settingsFile).empty(); }, daemonEndMs))
        std::fprintf(stderr, "screenshot_pages: the daemon is still running\n");
    return errors.isEmpty() ? 0 : 1;
}
