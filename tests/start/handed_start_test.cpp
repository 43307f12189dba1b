// Starts handed to the running instance, in this process: the channel's two ends, the switch
// table, and a "/Backup" that arrives while a run is under way.
#include "app/handed_switches.h"
#include "backup/pending_reports.h"
#include "backup/run_history.h"
#include "devtools/loopback_port.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/instance_channel.h"
#include "platform/system_info.h"
#include "support/http_test_server.h"
#include "support/interrupted_run.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// What the handing process saw: the lines it printed and its exit status.
struct HandOverResult {
    QStringList lines;
    std::optional<int> status;
};

// Hands `arguments` over from another thread (as another process would, blocking) while this
// thread runs the running instance's event loop, until the hand-over has ended (`ended` is set
// then, as the handing process ends).
HandOverResult handOver(const QString& programFolder, const QString& channelFolder,
                        const QStringList& arguments,
                        std::chrono::milliseconds silenceLimit = handOverSilenceLimit,
                        std::atomic<bool>* ended = nullptr) {
    HandOverResult result;
    // A QThread, not a bare thread: Qt then cleans up the thread's socket data when it ends.
    std::unique_ptr<QThread> handing(QThread::create([&] {
        InstanceChannel channel(programFolder, channelFolder);
        result.status = channel.handOver(
            arguments, [&result](const QString& line) { result.lines << line; }, silenceLimit);
        if (ended)
            *ended = true;
    }));
    QEventLoop loop;
    QObject::connect(handing.get(), &QThread::finished, &loop, &QEventLoop::quit);
    handing->start();
    loop.exec();
    handing->wait();
    return result;
}

class HandedStart : public ::testing::Test {
  protected:
    void TearDown() override {
        server.reset();
        form.reset();
        program.reset();
        stopDaemonsOf(folder);
    }

    // The running instance: a normal start whose account is a plain folder (an rclone alias;
    // the server address only has to be set), listening for hand-overs.
    void startInstance(const QStringList& folders, const QByteArray& bandwidth = "0") {
        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         "[Quorvane]\ntype = alias\nremote = " + account.path().toUtf8() +
                             "\nurl = http://127.0.0.1:9/\nbandwidth = " + bandwidth +
                             "\nurlnotificaciones = " + notificationUrl.toUtf8() + "\n");
        QByteArray list;
        for (const QString& f : folders)
            list += f.toUtf8() + "\r\n";
        folder.writeFile(QStringLiteral("Quorvane.lst"), list);
        StartOptions options;
        options.programFolder = folder.path();
        form.reset(); // a window made before shows the program it was made for
        program = std::make_unique<Program>(options);
        form = std::make_unique<TFormPrincipal>(*program);
        form->FormCreate();
        server = std::make_unique<InstanceServer>();
        serveHandedSwitches(*server, *program, [this] { form->Mostrar1Click(); });
        ASSERT_TRUE(server->listen(socketName()));
    }

    QString socketName() const { return instanceSocketName(folder.path(), channel.path()); }
    HandOverResult handOver(const QStringList& arguments,
                            std::chrono::milliseconds silenceLimit = handOverSilenceLimit,
                            std::atomic<bool>* ended = nullptr) const {
        return ::handOver(folder.path(), channel.path(), arguments, silenceLimit, ended);
    }

    TemporaryProgramFolder folder;
    QTemporaryDir channel; // private to its owner, as the program's channel folder
    QTemporaryDir account;
    QTemporaryDir source;
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    QString notificationUrl = endpoint.url(QStringLiteral("/aviso"));
    RecordedDialogs dialogs;
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;
    std::unique_ptr<InstanceServer> server;

    // A folder whose copy lasts a few seconds at 300 kB/s.
    QString slowFolder() {
        const QString slow = source.filePath(QStringLiteral("lento"));
        EXPECT_TRUE(QDir().mkpath(slow));
        QFile big(slow + QStringLiteral("/grande.bin"));
        EXPECT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(1200 * 1000, 'x'));
        return slow;
    }
    std::vector<RunOutcome> recordedRuns() const {
        RunHistory history;
        readRunHistory(program->configuracion.historyPath(), history, nullptr);
        return history.runs;
    }
};

TEST_F(HandedStart, APlainStartShowsTheWindowAndAnUnknownSwitchDoesTheSame) {
    ASSERT_NO_FATAL_FAILURE(startInstance({}));
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("/otro")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        form->hide();
        const HandOverResult result = handOver(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(form->isVisible());
    }
}

// A program started for a scheduled run has no window to show: the start handed to it is told
// so, and fails.
TEST_F(HandedStart, APlainStartHandedToAScheduledRunIsToldItHasNoWindow) {
    StartOptions options;
    options.firstArgument = QStringLiteral("/Backup");
    options.programFolder = folder.path();
    program = std::make_unique<Program>(options);
    server = std::make_unique<InstanceServer>();
    serveHandedSwitches(*server, *program, {});
    ASSERT_TRUE(server->listen(socketName()));

    const HandOverResult result = handOver({});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::OtherFailure));
    EXPECT_EQ(result.lines, QStringList{QStringLiteral("Quorvane está terminando una copia "
                                                       "programada; vuelva a abrirlo en unos "
                                                       "minutos.")});
}

TEST_F(HandedStart, ABackupWhileARunIsUnderWayWaitsForThatRunAndStartsNoOther) {
    ASSERT_NO_FATAL_FAILURE(startInstance({slowFolder()}, "300k"));
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();

    controlNamed<QPushButton>(*form, "BBackup")->click();
    ASSERT_TRUE(program->backupInProgress());
    const HandOverResult result = handOver({QStringLiteral("/Backup")});

    EXPECT_EQ(result.status, 0) << result.lines.join(u'\n').toStdString();
    ASSERT_FALSE(result.lines.isEmpty());
    EXPECT_TRUE(result.lines.front().startsWith(QStringLiteral("Ya hay una copia")));
    // The lines of a "/Backup" run by itself, the outcome last.
    EXPECT_TRUE(result.lines.back().startsWith(QStringLiteral("Copia terminada en ")))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(result.lines.back().contains(QStringLiteral("1 trabajo, ")));
    EXPECT_TRUE(result.lines.back().contains(QStringLiteral("errores: 0, informe enviado")));
    EXPECT_EQ(endpoint.requests().size(), 1u) << "one run, one report";
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(HandedStart, ABackupOfAFailingRunEndsWithTheRunsErrorStatus) {
    ASSERT_NO_FATAL_FAILURE(startInstance({source.filePath(QStringLiteral("no-existe"))}));

    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::JobErrors))
        << result.lines.join(u'\n').toStdString();
    EXPECT_FALSE(program->ended()) << "the running instance stays";
}

// An instance whose daemon is gone and cannot be started again: the handed run says why and
// ends with the status of a daemon that cannot be had.
TEST_F(HandedStart, ABackupHandedToAnInstanceWithoutADaemonEndsWithItsStatus) {
    ASSERT_NO_FATAL_FAILURE(startInstance({source.path()}));
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("rclone"))));
    stopDaemonsOf(folder);
    ASSERT_TRUE(waitUntil([&] { return daemonsOf(folder).empty(); }, 5000));

    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::DaemonUnavailable))
        << result.lines.join(u'\n').toStdString();
    EXPECT_FALSE(program->ended()) << "the running instance stays";
}

TEST_F(HandedStart, AVerificationNamesTheDamagedFileAndCopiarDeNuevoMendsIt) {
    const QString folderPath = source.filePath(QStringLiteral("datos"));
    const QString copy = account.path() + u'/' + computerName() + folderPath;
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(folderPath + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(write(copy + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(write(folderPath + QStringLiteral("/dañado.txt"), "original"));
    ASSERT_TRUE(write(copy + QStringLiteral("/dañado.txt"), "ORIGINAL"));
    // Each copy carries its original's time (whole seconds, so both sides keep it exactly): the
    // folder's own copy leaves them alone, as a server that keeps no times makes it do. Only a
    // copy sent whatever it sees replaces the damaged one.
    const QDateTime copied =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const QString& path : {folderPath, copy})
        for (const QString& name : {QStringLiteral("igual.txt"), QStringLiteral("dañado.txt")}) {
            QFile file(path + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(copied, QFileDevice::FileModificationTime));
        }
    ASSERT_NO_FATAL_FAILURE(startInstance({folderPath}));

    const HandOverResult result = handOver({QStringLiteral("/Verificar")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::JobErrors))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(result.lines.contains(QStringLiteral("Contenido distinto: ") + folderPath +
                                      QStringLiteral("/dañado.txt")))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(
        controlNamed<QLabel>(*form, "LVerificar")->text().contains(QStringLiteral("1 diferencias")))
        << controlNamed<QLabel>(*form, "LVerificar")->text().toStdString();
    ASSERT_FALSE(controlNamed<QPushButton>(*form, "BCopiarDeNuevo")->isHidden());

    controlNamed<QPushButton>(*form, "BCopiarDeNuevo")->click();
    ASSERT_TRUE(program->backupInProgress());
    QEventLoop loop;
    QObject::connect(program.get(), &Program::runEnded, &loop, &QEventLoop::quit);
    loop.exec();
    QFile mended(copy + QStringLiteral("/dañado.txt"));
    ASSERT_TRUE(mended.open(QIODevice::ReadOnly));
    EXPECT_EQ(mended.readAll(), "original") << "sent again though its size and time matched";
    EXPECT_TRUE(controlNamed<QPushButton>(*form, "BCopiarDeNuevo")->isHidden());

    controlNamed<QPushButton>(*form, "BVerificar")->click();
    EXPECT_TRUE(
        controlNamed<QLabel>(*form, "LVerificar")->text().contains(QStringLiteral("0 diferencias")))
        << controlNamed<QLabel>(*form, "LVerificar")->text().toStdString();
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(HandedStart, AMessageOnScreenHoldsUpNeitherTheRunsEndNorTheBackupHandedOver) {
    notificationUrl = QStringLiteral("http://127.0.0.1:%1/aviso").arg(freeLoopbackPort());
    ASSERT_NO_FATAL_FAILURE(startInstance({source.path()}));
    std::atomic<bool> handingEnded = false;
    struct Shown {
        QString text;
        bool handedBack;
        std::size_t recordedRuns;
    };
    std::vector<Shown> shown;
    // A box that nobody clicks: it stays on screen as long as the handing process waits
    // (20 s at most), while the program's event loop goes on.
    dialogHooks().error = [&](const QString& text) {
        const std::size_t recorded = recordedRuns().size();
        QEventLoop box;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (handingEnded)
                box.quit();
        });
        poll.start(20);
        QTimer::singleShot(20000, &box, &QEventLoop::quit);
        box.exec();
        shown.push_back({text, handingEnded, recorded});
    };

    const HandOverResult result =
        handOver({QStringLiteral("/Backup")}, handOverSilenceLimit, &handingEnded);
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::ReportNotSent))
        << result.lines.join(u'\n').toStdString();
    ASSERT_FALSE(shown.empty()) << "the failed report is said";
    EXPECT_TRUE(shown.front().text.startsWith(QStringLiteral("Error al enviar la notificación")))
        << shown.front().text.toStdString();
    EXPECT_TRUE(shown.front().handedBack) << "the handing process had its status first";
    EXPECT_EQ(shown.front().recordedRuns, 1u) << "the run was in the history first";
    EXPECT_EQ(PendingReports(PendingReports::fileIn(program->configuracion.ruta)).count(), 1);
}

TEST_F(HandedStart, ALogoutDuringAHandedRunRecordsItInterruptedAndEndsTheHandingNonZero) {
    ASSERT_NO_FATAL_FAILURE(startInstance({slowFolder()}, "100k"));
    const std::vector<int> daemons = daemonsOf(folder);
    ASSERT_FALSE(daemons.empty());
    // The logout comes once the handed run is under way.
    QTimer logout;
    QObject::connect(&logout, &QTimer::timeout, form.get(), [this, &logout] {
        if (program->backupInProgress()) {
            logout.stop();
            program->closeOnSignal();
        }
    });
    logout.start(200);

    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::JobErrors))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(program->ended());
    expectOneInterruptedRunKept(program->configuracion.ruta);
    EXPECT_TRUE(endpoint.requests().empty()) << "no try while the session ends";
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemonsOf(folder).empty(); }, 10000))
        << "the daemon is stopped, busy or not";
}

TEST_F(HandedStart, AnInstanceThatSaysNothingIsGivenUpAfterTheSilenceLimit) {
    InstanceServer hung;
    hung.setAliveInterval(std::chrono::hours(1));
    ASSERT_TRUE(hung.listen(socketName()));
    hung.setDefaultHandler([](HandedRequest&) {}); // never answers
    const HandOverResult result =
        handOver({QStringLiteral("/Backup")}, std::chrono::milliseconds(300));
    EXPECT_FALSE(result.status.has_value());
    ASSERT_EQ(result.lines.size(), 1);
    EXPECT_TRUE(result.lines.front().contains(QStringLiteral("no da señales")))
        << result.lines.front().toStdString();
}

TEST_F(HandedStart, AnInstanceAliveKeepsTheHandingProcessWaitingPastTheSilenceLimit) {
    InstanceServer busy;
    busy.setAliveInterval(std::chrono::milliseconds(50));
    ASSERT_TRUE(busy.listen(socketName()));
    busy.setDefaultHandler([](HandedRequest& request) {
        QTimer::singleShot(1500, &request, [&request] { request.finish(7); });
    });
    const HandOverResult result =
        handOver({QStringLiteral("/Backup")}, std::chrono::milliseconds(300));
    EXPECT_EQ(result.status, 7) << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(result.lines.isEmpty()) << "being alive prints nothing";
}

TEST_F(HandedStart, AnInstanceThatGoesAwayWithoutAStatusGivesNoStatus) {
    InstanceServer silent;
    ASSERT_TRUE(silent.listen(socketName()));
    // The request goes with its connection: closing it unanswered is an instance gone away.
    silent.setDefaultHandler([](HandedRequest& request) {
        auto* connection = qobject_cast<QLocalSocket*>(request.parent());
        QTimer::singleShot(0, connection, [connection] { connection->disconnectFromServer(); });
    });
    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_FALSE(result.status.has_value());
    EXPECT_EQ(result.lines.size(), 1);
}

} // namespace
